#include "ui/lists/collapsible_section.h"

#include <gtk/gtk.h>
#include <gtkmm/image.h>
#include <gtkmm/revealer.h>

#include <chrono>

#include "ui/common/tap_area.h"
#include "ui/lists/anchored_list.h"
#include "ui/lists/height_change_reporter.h"
#include "ui/lists/scroll_corrections.h"

namespace ui {

namespace {
constexpr unsigned kAnimationMs = 200;
constexpr auto kToggleWindow = std::chrono::milliseconds(250);
constexpr int kArrowSize = 16;
constexpr int kTitleSpacing = 4;
}  // namespace

CollapsibleSection::CollapsibleSection(Gtk::Widget* title, Gtk::Widget* content)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("collapsible-section");
  reporter_ = Gtk::make_managed<HeightChangeReporter>([this](double d) { onHeightChanged(d); });
  auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kTitleSpacing);
  arrow_ = Gtk::make_managed<Gtk::Image>();
  arrow_->set_from_icon_name("pan-end-symbolic", Gtk::ICON_SIZE_BUTTON);
  arrow_->set_pixel_size(kArrowSize);
  row->pack_start(*arrow_, Gtk::PACK_SHRINK);
  if (title) row->pack_start(*Gtk::manage(title), Gtk::PACK_EXPAND_WIDGET);
  header_ = Gtk::make_managed<TapArea>([this] { toggle(); });
  header_->add(*row);
  tile->pack_start(*header_, Gtk::PACK_SHRINK);

  revealer_ = Gtk::make_managed<Gtk::Revealer>();
  revealer_->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  revealer_->set_transition_duration(kAnimationMs);
  if (content) revealer_->add(*Gtk::manage(content));
  tile->pack_start(*revealer_, Gtk::PACK_SHRINK);

  reporter_->add(*tile);
  pack_start(*reporter_, Gtk::PACK_SHRINK);
  show_all();
}

CollapsibleSection::~CollapsibleSection() {
  window_.cancel();
  remember(nullptr);
}

void CollapsibleSection::remember(GtkAdjustment* position) {
  if (remembered_) g_object_remove_weak_pointer(G_OBJECT(remembered_), (gpointer*)&remembered_);
  remembered_ = position;
  if (remembered_) g_object_add_weak_pointer(G_OBJECT(remembered_), (gpointer*)&remembered_);
}

void CollapsibleSection::toggle() {
  window_.cancel();
  remember(nullptr);
  remember(findAnchoredList(*this));
  window_ = core::clock().schedule(kToggleWindow, [this] { remember(nullptr); });
  expanded_ = !expanded_;
  arrow_->set_from_icon_name(expanded_ ? "pan-down-symbolic" : "pan-end-symbolic",
                             Gtk::ICON_SIZE_BUTTON);
  revealer_->set_reveal_child(expanded_);
}

void CollapsibleSection::onHeightChanged(double delta) {
  if (remembered_) pendingScrollCorrections().add(remembered_, delta);
}

DetailsContentWrapper::DetailsContentWrapper(Gtk::Widget* content)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), content_(content) {
  reporter_ = Gtk::make_managed<HeightChangeReporter>([this](double delta) {
    if (GtkAdjustment* list = findAnchoredList(*this)) pendingScrollCorrections().add(list, delta);
  });
  reporter_->setKey(0);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  if (content_) {
    inner->pack_start(*Gtk::manage(content_), Gtk::PACK_SHRINK);
    content_->set_no_show_all(true);
    content_->hide();
  }
  reporter_->add(*inner);
  pack_start(*reporter_, Gtk::PACK_SHRINK);
}

void DetailsContentWrapper::setOpen(bool open) {
  open_ = open;
  reporter_->setKey(open ? 1 : 0);
  if (content_) {
    content_->set_no_show_all(!open);
    if (open) {
      content_->show_all();
    } else {
      content_->hide();
    }
  }
}

}  // namespace ui
