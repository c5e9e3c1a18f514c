/*
 * Shows the rows of a PagedListModel under a pull-down header, with a footer that reports the
 * paging state. The first map opens the page and starts a refresh; pulling past the top, reaching
 * the bottom or tapping the footer starts later loads. The model answers through two callbacks:
 * syncRows() brings the widgets in line with the items, and syncStatus() does so for header and
 * footer. Rows sit either in a plain ListBox or, in lazy mode, in a LazyList fed by LazyRows.
 * builtRows_ and builtGeneration_ record what was last shown, which tells appended rows from a new
 * list.
 */
#include "ui/lists/paged_list_view.h"

#include <glib.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/lists/lazy_list.h"
#include "ui/sticker/lottie_asset_view.h"

namespace ui {

namespace {

constexpr int kHeaderHeight = 60;
// The paged list's pull-down header plays this cloud, 30 wide (the document is 60 x 40).
constexpr char kHeaderAnimation[] = "images/lottie/cloud_line.json";
constexpr int kHeaderAnimationWidth = 30;
constexpr int kHeaderAnimationHeight = 20;
constexpr int kFooterHeight = 60;
constexpr int kFooterTextBox = 55;
constexpr auto kHeaderLinger = std::chrono::milliseconds(600);

void ensureCss() {
  ensureKitCss("paged-list", [](const AppPalette&) {
    return ".paged-list { background-color: @background; }"
           ".paged-list list, .paged-list list row { background-color: transparent; }"
           ".paged-list-empty { color: @textEmpty; }"
           ".paged-list-footer-small { font-size: 12px; }";
  });
}

}  // namespace

// The rows of a lazy-mode page on its LazyList: the items (or the empty state) and then
// the footer, which scrolls with them as the last row.
class PagedListBase::LazyRows : public LazyListModel {
 public:
  enum Kind { kItemRow = 0, kFooterRow = 1, kEmptyRow = 2 };

  explicit LazyRows(PagedListBase& owner) : owner_(owner) {}

  // Set by syncRows() just before it resets the list. While false with no items, as before the
  // first page, the footer is the sole row.
  bool emptyShown = false;

  // The footer's index equals this count: 20 items put it at 20 of 21 rows, and the empty state
  // puts it at 1 of 2.
  int shownRows() const { return emptyShown ? 1 : static_cast<int>(owner_.model_->items().size()); }
  int rowCount() const override { return shownRows() + 1; }
  int rowKind(int index) const override {
    if (index >= shownRows()) return kFooterRow;
    return emptyShown ? kEmptyRow : kItemRow;
  }
  // An item row is a holder box. If createRowWidget() supplies a widget, the holder keeps it for
  // good and bindRow() refills it; otherwise the holder starts empty and gets a newly built child
  // at each bind.
  Gtk::Widget* createRow(int kind) override {
    if (kind == kFooterRow) return owner_.makeFooter();
    if (kind == kEmptyRow) return owner_.makeEmptyLabel();
    auto* holder = new Gtk::Box(Gtk::ORIENTATION_VERTICAL);
    if (Gtk::Widget* row = owner_.createRowWidget()) {
      holder->pack_start(*Gtk::manage(row), Gtk::PACK_EXPAND_WIDGET);
      row->show_all();
      recycled_.push_back(holder);
    }
    return holder;
  }
  void bindRow(Gtk::Widget& row, int index) override {
    // Footer and empty label are not boxes, so they must leave before the cast; their content
    // comes from syncStatus() and makeEmptyLabel().
    if (rowKind(index) != kItemRow) return;
    auto& holder = static_cast<Gtk::Box&>(row);
    const auto& items = owner_.model_->items();
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return;
    const size_t i = static_cast<size_t>(index);
    if (recycles(holder)) {
      auto children = holder.get_children();
      if (!children.empty()) owner_.bindRowWidget(*children.front(), items[i], i);
      return;
    }
    clear(holder);
    if (Gtk::Widget* w = owner_.buildRow(items[i], i)) {
      holder.pack_start(*Gtk::manage(w), Gtk::PACK_EXPAND_WIDGET);
      w->show_all();
    }
  }
  // A recycled holder keeps its child for the next bind. Other holders lose theirs here, so a
  // pooled row holds no widgets of its old item.
  void unbindRow(Gtk::Widget& row) override {
    if (&row == owner_.footer_ || &row == owner_.emptyLabel_) return;
    auto& holder = static_cast<Gtk::Box&>(row);
    if (!recycles(holder)) clear(holder);
  }

 private:
  bool recycles(const Gtk::Widget& holder) const {
    return std::find(recycled_.begin(), recycled_.end(), &holder) != recycled_.end();
  }
  static void clear(Gtk::Box& holder) {
    // get_children() returns a copy, so destroying children does not disturb the loop.
    for (Gtk::Widget* child : holder.get_children()) gtk_widget_destroy(child->gobj());
  }

  PagedListBase& owner_;
  std::vector<const Gtk::Widget*> recycled_;  // holders whose row widget is kept
};

// The flag says whether a tap on the footer loads. Idle needs no tap because reaching the bottom
// loads; failed and noMore take one because the edge handler passes them over.
FooterLook pagedFooterLook(FooterStatus s) {
  switch (s) {
    case FooterStatus::idle:
      return {"加载", false};
    case FooterStatus::loading:
      return {"正在加载...", false};
    case FooterStatus::failed:
      return {"加载失败，点击重新加载", true};
    case FooterStatus::noMore:
      return {"暂无更多数据", true};
    default:
      return {"暂无更多数据", false};
  }
}

FooterLook tapToLoadFooterLook(FooterStatus s) {
  if (s == FooterStatus::idle) return {"点击加载更多", true};
  return pagedFooterLook(s);
}

// The model must exist before buildLayout(), which reads its controller. Nothing is fetched here:
// fetchPage() first runs when a load starts.
PagedListBase::PagedListBase(bool tapToLoad, PagedRows rows)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      tapToLoad_(tapToLoad),
      rowMode_(rows),
      model_(std::make_unique<PagedListModel>(
          [this](int page, int size) { return fetchPage(page, size); })) {
  ensureCss();
  // The tap-to-load list ends its paging at any short page, the first one included.
  model_->setShortFirstPageEnds(tapToLoad);
  // Footer changes wait for the frame being drawn, as the list's footer animates.
  model_->setAfterFrame([](std::function<void()> f) {
    // GLib carries a bare pointer, so the function lives on the heap until the source's destroy
    // callback deletes it, whether or not it ever ran.
    auto* held = new std::function<void()>(std::move(f));
    // Low priority comes after GTK's redraw. The page may be gone by then; the function the model
    // passes checks for that itself.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer p) {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        held, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  });
  model_->setOnItemsChanged([this] { syncRows(); });
  model_->controller().setOnChange([this] { syncStatus(); });
  buildLayout();
}

PagedListBase::~PagedListBase() {
  *alive_ = false;
  // From here on the model drops late answers and queued footer changes, so neither calls back
  // into this page.
  model_->close();
  // Until open() the page holds its content itself.
  if (!opened_) delete area_;
}

Gtk::Widget* PagedListBase::makeEmptyLabel() {
  emptyLabel_ = Gtk::make_managed<Gtk::Label>("暂无数据");
  emptyLabel_->get_style_context()->add_class("paged-list-empty");
  emptyLabel_->set_vexpand(true);
  // Zero until the scroller of a lazy list has been allocated; a label made later than that picks
  // up the stored height here.
  if (emptyHeight_ > 0) emptyLabel_->set_size_request(-1, emptyHeight_);
  return emptyLabel_;
}

Gtk::Widget* PagedListBase::makeFooter() {
  footerLabel_ = Gtk::make_managed<Gtk::Label>();
  footerLabel_->set_size_request(-1, kFooterTextBox);
  if (tapToLoad_) footerLabel_->get_style_context()->add_class("paged-list-footer-small");
  footer_ = Gtk::make_managed<TapArea>([this] { tapFooter(); });
  footer_->set_size_request(-1, kFooterHeight);
  footer_->add(*footerLabel_);
  footerLabel_->show();
  // Fills in text and cursor for the present status, which may have changed before a lazy list
  // asked for its footer. Both pointers must be set by now.
  syncStatus();
  return footer_;
}

void PagedListBase::buildLayout() {
  get_style_context()->add_class("paged-list");
  const bool lazy = rowMode_ == PagedRows::lazy;
  area_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  area_->set_vexpand(true);
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_->set_vexpand(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);

  header_ = Gtk::make_managed<Gtk::Box>();
  header_->set_size_request(-1, kHeaderHeight);
  // The tap-to-load form has no header of its own: the container's default, a spinner.
  Gtk::Widget* indicator = nullptr;
  if (tapToLoad_) {
    spinner_ = Gtk::make_managed<Gtk::Spinner>();
    indicator = spinner_;
  } else {
    cloud_ = Gtk::make_managed<LottieAssetView>(kHeaderAnimation, kHeaderAnimationWidth,
                                                kHeaderAnimationHeight);
    indicator = cloud_;
  }
  indicator->set_halign(Gtk::ALIGN_CENTER);
  indicator->set_hexpand(true);
  header_->pack_start(*indicator);
  // Keeps the show_all() in open() from revealing the header; syncStatus() alone decides when it
  // shows.
  header_->set_no_show_all(true);
  // A lazy list holds only rows: the header sits just above it.
  (lazy ? area_ : column)->pack_start(*header_, Gtk::PACK_SHRINK);

  if (!lazy) {
    makeEmptyLabel();
    // Without this, open() would show the empty state before the first page has answered.
    emptyLabel_->set_no_show_all(true);
    column->pack_start(*emptyLabel_, Gtk::PACK_EXPAND_WIDGET);
    list_ = Gtk::make_managed<Gtk::ListBox>();
    list_->set_selection_mode(Gtk::SELECTION_NONE);
    column->pack_start(*list_, Gtk::PACK_SHRINK);
  }

  // In the lazy mode the list makes the footer and the empty state as it needs them.
  if (lazy) {
    lazyRows_ = std::make_unique<LazyRows>(*this);
    lazyList_ = Gtk::make_managed<LazyList>(*lazyRows_);
    scroller_->add(*lazyList_);
    // The list shows the rows it binds; show_all() on a parent must not show pooled ones.
    lazyList_->set_no_show_all(true);
    // Needed because show_all() now passes the list by.
    lazyList_->show();
    // Lets the scroller follow keyboard focus to a row outside the viewport.
    lazyList_->set_focus_vadjustment(scroller_->get_vadjustment());
    // The empty state fills the viewport above the footer, as it does in the simple mode.
    scroller_->signal_size_allocate().connect([this](Gtk::Allocation& a) {
      // A viewport of 600 leaves 540 for the label; one lower than the footer gives 0 rather than
      // a negative height.
      const int h = std::max(0, a.get_height() - kFooterHeight);
      if (h == emptyHeight_) return;
      emptyHeight_ = h;
      if (emptyLabel_) emptyLabel_->set_size_request(-1, h);
    });
  } else {
    column->pack_start(*makeFooter(), Gtk::PACK_SHRINK);
    scroller_->add(*column);
  }
  area_->pack_start(*scroller_, Gtk::PACK_EXPAND_WIDGET);
  scroller_->signal_edge_overshot().connect([this](Gtk::PositionType pos) {
    // A finished refresh leaves the header non-idle while it lingers, so pulling again within that
    // time starts nothing.
    if (pos == Gtk::POS_TOP && model_->controller().header() == HeaderStatus::idle) {
      load(false).detach();
    }
  });
  scroller_->signal_edge_reached().connect([this](Gtk::PositionType pos) {
    const FooterStatus f = model_->controller().footer();
    // A failed or ended list does not load by scrolling, which would repeat the request at each
    // arrival at the bottom; it waits for a tap.
    if (pos == Gtk::POS_BOTTOM && opened_ &&
        (f == FooterStatus::idle || f == FooterStatus::canLoad)) {
      load(true).detach();
    }
  });
  syncStatus();
}

void PagedListBase::on_map() {
  Gtk::Box::on_map();
  open();
}

// Runs at every map, but the bar, the content and the first refresh come once. Packing area_ hands
// it to this box, so opened_ also tells the destructor not to delete it.
void PagedListBase::open() {
  if (opened_) return;
  opened_ = true;
  if (Gtk::Widget* bar = buildAppBar()) {
    pack_start(*Gtk::manage(bar), Gtk::PACK_SHRINK);
    bar->show_all();
  }
  pack_start(*area_, Gtk::PACK_EXPAND_WIDGET);
  area_->show_all();
  load(false).detach();
}

core::Task<void> PagedListBase::load(bool loadMore) { return model_->load(loadMore); }

Gtk::Widget* PagedListBase::buildRow(const nlohmann::json& item, size_t index) {
  Gtk::Widget* row = createRowWidget();
  if (row) bindRowWidget(*row, item, index);
  return row;
}

void PagedListBase::syncRows() {
  if (!lazyList_) {
    syncSimpleRows();
    return;
  }
  const size_t n = model_->items().size();
  const unsigned generation = model_->itemsGeneration();
  const bool empty = model_->empty();
  // With 20 rows built and 40 items now, this reports 20 rows inserted at 20, which moves the
  // footer from 20 to 40. A load-more that brought nothing leaves the list alone.
  if (generation == builtGeneration_ && !empty && !lazyRows_->emptyShown && n >= builtRows_) {
    // A load-more: the new rows go in before the footer; the rows shown stay as they are.
    if (n > builtRows_)
      lazyList_->inserted(static_cast<int>(builtRows_), static_cast<int>(n - builtRows_));
  } else {
    // rowCount() and rowKind() answer from this flag, so it changes before the list is told.
    lazyRows_->emptyShown = empty;
    lazyList_->reset();
  }
  builtRows_ = n;
  builtGeneration_ = generation;
}

void PagedListBase::syncSimpleRows() {
  const Rows& items = model_->items();
  const unsigned generation = model_->itemsGeneration();
  // Load more only appends; anything else (a refresh) rebuilds every row.
  if (generation != builtGeneration_ || items.size() < builtRows_) {
    for (Gtk::Widget* child : list_->get_children()) gtk_widget_destroy(child->gobj());
    // Zero makes the loop below build all rows anew; after an append it starts at the first new
    // item, so 27 items over 20 built rows add 20 to 26.
    builtRows_ = 0;
  }
  for (size_t i = builtRows_; i < items.size(); ++i) {
    if (Gtk::Widget* row = buildRow(items[i], i)) {
      list_->append(*Gtk::manage(row));
      row->show_all();
    }
  }
  builtRows_ = items.size();
  builtGeneration_ = generation;
  emptyLabel_->set_visible(model_->empty());
  list_->set_visible(!model_->empty());
}

void PagedListBase::syncStatus() {
  const RefreshController& c = model_->controller();
  const FooterLook look =
      tapToLoad_ ? tapToLoadFooterLook(c.footer()) : pagedFooterLook(c.footer());
  // A lazy list has no footer until it first creates that row.
  if (footer_) {
    footerLabel_->set_text(look.text);
    footer_->setHandCursor(look.tapLoads);
  }

  const HeaderStatus h = c.header();
  // Footer changes come through here too; without this return they would restart the linger timer
  // and the header's animation.
  if (h == shownHeader_) return;
  shownHeader_ = h;
  header_->set_visible(h != HeaderStatus::idle);
  if (cloud_) {
    // The header's no-show-all also hides its child from show_all(), so the indicator is shown by
    // hand.
    cloud_->show();
    cloud_->setPlaying(h != HeaderStatus::idle);  // still while idle
  } else if (h == HeaderStatus::idle) {
    spinner_->stop();
  } else {
    spinner_->show();
    spinner_->start();
  }
  // A timer left from an earlier result would hide the header in the middle of a new refresh.
  headerLinger_.cancel();
  if (h == HeaderStatus::completed || h == HeaderStatus::failed) {
    // Going idle calls syncStatus() again through the controller, which hides the header and lets
    // a pull refresh once more.
    headerLinger_ = core::clock().schedule(
        kHeaderLinger, [this] { model_->controller().setHeader(HeaderStatus::idle); });
  }
}

bool PagedListBase::showsEmptyState() const {
  return lazyRows_ ? lazyRows_->emptyShown : emptyLabel_->get_visible();
}

std::string PagedListBase::footerText() const {
  // Before a lazy footer exists, the text is worked out from the status, so callers get the same
  // answer either way.
  if (footerLabel_) return footerLabel_->get_text();
  const FooterStatus f = model_->controller().footer();
  return (tapToLoad_ ? tapToLoadFooterLook(f) : pagedFooterLook(f)).text;
}

int PagedListBase::rowCount() const {
  // shownRows() counts the empty label as a row; callers asking for item rows get 0.
  if (lazyRows_) return lazyRows_->emptyShown ? 0 : lazyRows_->shownRows();
  return static_cast<int>(list_->get_children().size());
}

Gtk::Widget* PagedListBase::rowWidget(int index) const {
  // This bound also keeps out the footer, whose list index equals rowCount() when there are items,
  // and the empty label.
  if (index < 0 || index >= rowCount()) return nullptr;
  Gtk::Widget* row = nullptr;
  if (lazyList_) {
    // Null for an item outside the range the list has bound; otherwise the item's own widget is
    // returned, not its holder.
    auto* holder = dynamic_cast<Gtk::Box*>(lazyList_->rowWidget(index));
    if (!holder) return nullptr;
    auto children = holder->get_children();
    return children.empty() ? nullptr : children.front();
  }
  // ListBox wraps each appended widget in a ListBoxRow, so the item's widget is that row's child.
  auto* listRow = list_->get_row_at_index(index);
  row = listRow ? listRow->get_child() : nullptr;
  return row;
}

bool PagedListBase::headerShown() const { return header_->get_visible(); }

void PagedListBase::tapFooter() {
  const FooterStatus f = model_->controller().footer();
  const FooterLook look = tapToLoad_ ? tapToLoadFooterLook(f) : pagedFooterLook(f);
  // Decided from the status at the moment of the tap, by the same look that sets the cursor, so
  // taps while loading do nothing.
  if (look.tapLoads) load(true).detach();
}

}  // namespace ui
