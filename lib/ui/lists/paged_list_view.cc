#include "ui/lists/paged_list_view.h"

#include <glib.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <chrono>

#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"

namespace ui {

namespace {

constexpr int kHeaderHeight = 60;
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

PagedListBase::PagedListBase(bool tapToLoad)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      tapToLoad_(tapToLoad),
      model_(std::make_unique<PagedListModel>(
          [this](int page, int size) { return fetchPage(page, size); })) {
  ensureCss();
  // Footer changes wait for the frame being drawn, as the list's footer animates.
  model_->setAfterFrame([](std::function<void()> f) {
    auto* held = new std::function<void()>(std::move(f));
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
  model_->close();
}

void PagedListBase::buildLayout() {
  get_style_context()->add_class("paged-list");
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_->set_vexpand(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);

  header_ = Gtk::make_managed<Gtk::Box>();
  header_->set_size_request(-1, kHeaderHeight);
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  spinner_->set_halign(Gtk::ALIGN_CENTER);
  spinner_->set_hexpand(true);
  header_->pack_start(*spinner_);
  header_->set_no_show_all(true);
  column->pack_start(*header_, Gtk::PACK_SHRINK);

  emptyLabel_ = Gtk::make_managed<Gtk::Label>("暂无数据");
  emptyLabel_->get_style_context()->add_class("paged-list-empty");
  emptyLabel_->set_vexpand(true);
  emptyLabel_->set_no_show_all(true);
  column->pack_start(*emptyLabel_, Gtk::PACK_EXPAND_WIDGET);

  list_ = Gtk::make_managed<Gtk::ListBox>();
  list_->set_selection_mode(Gtk::SELECTION_NONE);
  column->pack_start(*list_, Gtk::PACK_SHRINK);

  footerLabel_ = Gtk::make_managed<Gtk::Label>();
  footerLabel_->set_size_request(-1, kFooterTextBox);
  if (tapToLoad_) footerLabel_->get_style_context()->add_class("paged-list-footer-small");
  footer_ = Gtk::make_managed<TapArea>([this] { tapFooter(); });
  footer_->set_size_request(-1, kFooterHeight);
  footer_->add(*footerLabel_);
  column->pack_start(*footer_, Gtk::PACK_SHRINK);

  scroller_->add(*column);
  scroller_->signal_edge_overshot().connect([this](Gtk::PositionType pos) {
    if (pos == Gtk::POS_TOP && model_->controller().header() == HeaderStatus::idle) {
      load(false).detach();
    }
  });
  scroller_->signal_edge_reached().connect([this](Gtk::PositionType pos) {
    const FooterStatus f = model_->controller().footer();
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

void PagedListBase::open() {
  if (opened_) return;
  opened_ = true;
  if (Gtk::Widget* bar = buildAppBar()) {
    pack_start(*Gtk::manage(bar), Gtk::PACK_SHRINK);
    bar->show_all();
  }
  pack_start(*scroller_, Gtk::PACK_EXPAND_WIDGET);
  scroller_->show_all();
  load(false).detach();
}

core::Task<void> PagedListBase::load(bool loadMore) { return model_->load(loadMore); }

void PagedListBase::syncRows() {
  const Rows& items = model_->items();
  const void* first = items.empty() ? nullptr : &items.front();
  // Load more only appends; anything else (a refresh) rebuilds every row.
  if (first != firstBuilt_ || items.size() < builtRows_) {
    for (Gtk::Widget* child : list_->get_children()) gtk_widget_destroy(child->gobj());
    builtRows_ = 0;
  }
  for (size_t i = builtRows_; i < items.size(); ++i) {
    if (Gtk::Widget* row = buildRow(items[i], i)) {
      list_->append(*Gtk::manage(row));
      row->show_all();
    }
  }
  builtRows_ = items.size();
  firstBuilt_ = first;
  emptyLabel_->set_visible(model_->empty());
  list_->set_visible(!model_->empty());
}

void PagedListBase::syncStatus() {
  const RefreshController& c = model_->controller();
  const FooterLook look =
      tapToLoad_ ? tapToLoadFooterLook(c.footer()) : pagedFooterLook(c.footer());
  footerLabel_->set_text(look.text);
  footer_->setHandCursor(look.tapLoads);

  const HeaderStatus h = c.header();
  if (h == shownHeader_) return;
  shownHeader_ = h;
  header_->set_visible(h != HeaderStatus::idle);
  if (h == HeaderStatus::idle) {
    spinner_->stop();
  } else {
    spinner_->show();
    spinner_->start();
  }
  headerLinger_.cancel();
  if (h == HeaderStatus::completed || h == HeaderStatus::failed) {
    headerLinger_ = core::clock().schedule(
        kHeaderLinger, [this] { model_->controller().setHeader(HeaderStatus::idle); });
  }
}

bool PagedListBase::showsEmptyState() const { return emptyLabel_->get_visible(); }

std::string PagedListBase::footerText() const { return footerLabel_->get_text(); }

int PagedListBase::rowCount() const { return static_cast<int>(list_->get_children().size()); }

bool PagedListBase::headerShown() const { return header_->get_visible(); }

void PagedListBase::tapFooter() {
  const FooterStatus f = model_->controller().footer();
  const FooterLook look = tapToLoad_ ? tapToLoadFooterLook(f) : pagedFooterLook(f);
  if (look.tapLoads) load(true).detach();
}

}  // namespace ui
