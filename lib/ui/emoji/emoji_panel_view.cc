#include "ui/emoji/emoji_panel_view.h"

#include <atk/atk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <pangomm/layout.h>

#include <chrono>
#include <cmath>
#include <unordered_map>

#include "ui/common/discard.h"
#include "ui/common/draw.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"

namespace ui {

namespace {

constexpr int kTabIconSize = 22;
constexpr auto kTabScrollDuration = std::chrono::milliseconds(200);
constexpr double kHeaderFontSize = 12;
constexpr double kHeaderPadding = 10;
constexpr Argb kHeaderGrey = 0xFF9E9E9E;
constexpr const char* kEmojiFont = "Noto Color Emoji";
constexpr int kMinWidth = 200;

void ensureCss() {
  ensureKitCss("emoji-panel", [](const AppPalette&) {
    return ".emoji-panel { background-color: @surface; }"
           ".emoji-panel-bar { background-color: @background; }"
           ".emoji-tab { color: #9E9E9E; }"
           ".emoji-tab.selected { color: @primary; }"
           ".emoji-backspace { color: @textSecondary; }";
  });
}

}  // namespace

// The scrolling grid: its height follows its width; it paints the visible rows only.
class EmojiGrid : public Gtk::DrawingArea {
 public:
  explicit EmojiGrid(EmojiPanelView& view) : view_(view) {
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
    AtkObject* a = gtk_widget_get_accessible(GTK_WIDGET(gobj()));
    atk_object_set_name(a, "表情");
    atk_object_set_role(a, ATK_ROLE_TABLE);
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
  }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = kMinWidth;
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    const EmojiPanelLayout l =
        layoutEmojiPanel(view_.categories_, width, view_.config_.gridPaddingTop);
    minimum = natural = static_cast<int>(std::ceil(l.contentHeight));
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    get_preferred_height_for_width_vfunc(kMinWidth, minimum, natural);
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    Gtk::DrawingArea::on_size_allocate(allocation);
    view_.relayout(allocation.get_width());
  }

  bool on_button_release_event(GdkEventButton* event) override {
    const EmojiPanelLayout& l = view_.layout_;
    if (l.cell <= 0) return false;
    for (size_t c = 0; c < l.categories.size(); ++c) {
      const EmojiCategoryLayout& cl = l.categories[c];
      if (event->y < cl.start || event->y >= cl.start + cl.height) continue;
      const int row = static_cast<int>((event->y - cl.start) / l.cell);
      const int col = std::min(kEmojiColumns - 1, static_cast<int>(event->x / l.cell));
      view_.tapCell(c, static_cast<size_t>(row * kEmojiColumns + col));
      return true;
    }
    return false;
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const EmojiPanelLayout& l = view_.layout_;
    if (l.cell <= 0) return true;
    double x1, y1, x2, y2;
    cr->get_clip_extents(x1, y1, x2, y2);
    if (glyph_ != l.glyph) {
      layouts_.clear();
      glyph_ = l.glyph;
    }
    for (size_t c = 0; c < l.categories.size(); ++c) {
      const EmojiCategory& cat = view_.categories_[c];
      const EmojiCategoryLayout& cl = l.categories[c];
      if (cat.title && cl.headerTop + kEmojiHeaderHeight >= y1 && cl.headerTop <= y2) {
        drawHeader(cr, *cat.title, cl.headerTop);
      }
      if (cl.start + cl.height < y1 || cl.start > y2) continue;
      const int firstRow = std::max(0, static_cast<int>((y1 - cl.start) / l.cell));
      const int lastRow = std::min(cl.rows - 1, static_cast<int>((y2 - cl.start) / l.cell));
      for (int r = firstRow; r <= lastRow; ++r) {
        for (int col = 0; col < kEmojiColumns; ++col) {
          const size_t i = static_cast<size_t>(r * kEmojiColumns + col);
          if (i >= cat.emojis.size() || cat.emojis[i].empty()) continue;
          drawEmoji(cr, cat.emojis[i], col * l.cell, cl.start + r * l.cell, l.cell);
        }
      }
    }
    return true;
  }

 private:
  void drawHeader(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& title, double top) {
    auto layout = create_pango_layout(title);
    Pango::FontDescription font;
    font.set_absolute_size(kHeaderFontSize * PANGO_SCALE);
    font.set_weight(static_cast<Pango::Weight>(500));
    layout->set_font_description(font);
    int w, h;
    layout->get_pixel_size(w, h);
    setSourceArgb(cr->cobj(), kHeaderGrey);
    cr->move_to(kHeaderPadding, top + (kEmojiHeaderHeight - h) / 2);
    layout->show_in_cairo_context(cr);
  }

  void drawEmoji(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& emoji, double x,
                 double y, double cell) {
    auto& layout = layouts_[emoji];
    if (!layout) {
      layout = create_pango_layout(emoji);
      Pango::FontDescription font(kEmojiFont);
      // The emoji font's glyphs are wider than its size; this keeps them within glyph_.
      font.set_absolute_size(glyph_ * 0.85 * PANGO_SCALE);
      layout->set_font_description(font);
    }
    int w, h;
    layout->get_pixel_size(w, h);
    cr->move_to(x + (cell - w) / 2, y + (cell - h) / 2);
    layout->show_in_cairo_context(cr);
  }

  EmojiPanelView& view_;
  double glyph_ = 0;
  std::unordered_map<std::string, Glib::RefPtr<Pango::Layout>> layouts_;
};

const char* EmojiPanelView::tabIconName(EmojiPickerCategory category) {
  switch (category) {
    case EmojiPickerCategory::recent:
      return "emoji-recent-symbolic";
    case EmojiPickerCategory::smileys:
      return "emoji-people-symbolic";
    case EmojiPickerCategory::animals:
      return "emoji-nature-symbolic";
    case EmojiPickerCategory::foods:
      return "emoji-food-symbolic";
    case EmojiPickerCategory::activities:
      return "emoji-activities-symbolic";
    case EmojiPickerCategory::travel:
      return "emoji-travel-symbolic";
    case EmojiPickerCategory::objects:
      return "emoji-objects-symbolic";
    case EmojiPickerCategory::symbols:
      return "emoji-symbols-symbolic";
    default:
      return "emoji-flags-symbolic";
  }
}

EmojiPanelView::EmojiPanelView(std::shared_ptr<EmojiPickerState> picker, EmojiPanelConfig config)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      picker_(std::move(picker)),
      config_(config),
      scrollTween_(kTabScrollDuration, kEaseOut) {
  ensureCss();
  get_style_context()->add_class("emoji-panel");
  categories_ = buildEmojiPanel(*picker_);

  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  bar->get_style_context()->add_class("emoji-panel-bar");
  bar->set_size_request(-1, config_.barHeight);
  tabs_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  tabs_->set_homogeneous(true);
  buildTabs();
  bar->pack_start(*tabs_, Gtk::PACK_EXPAND_WIDGET);
  auto* back = Gtk::make_managed<Gtk::Image>();
  back->set_from_icon_name("edit-clear-symbolic", Gtk::ICON_SIZE_BUTTON);
  back->set_pixel_size(kTabIconSize);
  back->get_style_context()->add_class("emoji-backspace");
  auto* backKey = Gtk::make_managed<TapArea>([this] { tapBackspace(); }, "退格");
  backKey->set_tooltip_text("退格");
  backKey->set_size_request(config_.barHeight, config_.barHeight);
  backKey->add(*back);
  bar->pack_start(*backKey, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);

  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_->set_vexpand(true);
  grid_ = Gtk::make_managed<EmojiGrid>(*this);
  scroller_->add(*grid_);
  pack_start(*scroller_, Gtk::PACK_EXPAND_WIDGET);
  scroller_->get_vadjustment()->signal_value_changed().connect([this] { onScroll(); });
  ticker_ = std::make_unique<FrameTicker>(*this);
  highlight(0);
}

EmojiPanelView::~EmojiPanelView() { ticker_.reset(); }

void EmojiPanelView::buildTabs() {
  discardChildren(*tabs_);
  tabIcons_.clear();
  for (size_t i = 0; i < categories_.size(); ++i) {
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(tabIconName(categories_[i].category), Gtk::ICON_SIZE_BUTTON);
    icon->set_pixel_size(kTabIconSize);
    icon->get_style_context()->add_class("emoji-tab");
    auto* tab = Gtk::make_managed<TapArea>([this, i] { tapTab(i); });
    tab->set_size_request(config_.barHeight, config_.barHeight);
    tab->add(*icon);
    tabs_->pack_start(*tab, Gtk::PACK_EXPAND_WIDGET);
    tabIcons_.push_back(icon);
  }
  tabs_->show_all();
}

void EmojiPanelView::setPicker(std::shared_ptr<EmojiPickerState> picker) {
  const EmojiPickerCategory shown = highlighted_ < categories_.size()
                                        ? categories_[highlighted_].category
                                        : EmojiPickerCategory::recent;
  picker_ = std::move(picker);
  categories_ = buildEmojiPanel(*picker_);
  buildTabs();
  size_t follow = 0;
  for (size_t i = 0; i < categories_.size(); ++i) {
    if (categories_[i].category == shown) follow = i;
  }
  highlight(follow);
  grid_->queue_resize();
  grid_->queue_draw();
}

std::vector<double> EmojiPanelView::startOffsets() const {
  std::vector<double> starts;
  for (const EmojiCategoryLayout& c : layout_.categories) starts.push_back(c.start);
  return starts;
}

void EmojiPanelView::relayout(double width) {
  layout_ = layoutEmojiPanel(categories_, width, config_.gridPaddingTop);
}

void EmojiPanelView::highlight(size_t index) {
  if (index >= tabIcons_.size()) return;
  for (size_t i = 0; i < tabIcons_.size(); ++i) {
    if (i == index) {
      tabIcons_[i]->get_style_context()->add_class("selected");
    } else {
      tabIcons_[i]->get_style_context()->remove_class("selected");
    }
  }
  highlighted_ = index;
}

void EmojiPanelView::onScroll() {
  if (layout_.categories.empty() || !get_mapped()) return;
  const size_t index = highlightedCategory(startOffsets(), scrollPosition());
  if (index != highlighted_) highlight(index);
}

void EmojiPanelView::tapTab(size_t index) {
  if (index >= categories_.size()) return;
  if (index != highlighted_) highlight(index);
  if (!get_mapped() || index >= layout_.categories.size()) return;
  scrollFrom_ = scrollPosition();
  scrollTo_ = layout_.categories[index].start;
  scrollTween_.start();
  ticker_->ensure([this] { return scrollTween_.running(); }, [this] { stepAnimation(); });
}

void EmojiPanelView::stepAnimation() {
  const double t = scrollTween_.value();
  scrollTo(scrollFrom_ + (scrollTo_ - scrollFrom_) * t);
}

double EmojiPanelView::scrollPosition() const { return scroller_->get_vadjustment()->get_value(); }

void EmojiPanelView::scrollTo(double position) {
  scroller_->get_vadjustment()->set_value(position);
}

void EmojiPanelView::tapCell(size_t category, size_t index) {
  if (category >= categories_.size()) return;
  const EmojiCategory& c = categories_[category];
  if (index >= c.emojis.size() || c.emojis[index].empty()) return;
  picker_->select(c.category, c.emojis[index]);
}

void EmojiPanelView::tapBackspace() { picker_->backspace(); }

}  // namespace ui
