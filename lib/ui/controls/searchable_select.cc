#include "ui/controls/searchable_select.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include "ui/common/discard.h"
#include "ui/common/tap_area.h"
#include "ui/controls/controls_css.h"

namespace ui {

namespace {

constexpr int kLabelGap = 8;
constexpr int kListGap = 4;
constexpr int kArrowWidth = 40;
constexpr int kArrowIconSize = 20;
constexpr int kTagEndSpace = 8;
constexpr const char* kArrowDown = "pan-down-symbolic";
constexpr const char* kArrowUp = "pan-up-symbolic";

}  // namespace

SearchableSelect::SearchableSelect(Params params)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), params_(std::move(params)) {
  ensureControlsCss();
  get_style_context()->add_class("searchable-select");

  title_.set_text(params_.label);
  title_.set_xalign(0);
  title_.get_style_context()->add_class("select-label");
  title_.set_margin_bottom(kLabelGap);
  pack_start(title_, false, false);

  fieldBox_.get_style_context()->add_class("select-field");
  entry_.get_style_context()->add_class("select-entry");
  entry_.set_placeholder_text(params_.hint);
  entry_.set_has_frame(false);
  fieldBox_.pack_start(entry_, true, true);
  arrow_.get_style_context()->add_class("select-arrow");
  arrow_.set_size_request(kArrowWidth, -1);
  arrow_.set_focus_on_click(false);
  arrowIcon_.set_pixel_size(kArrowIconSize);
  arrowIcon_.set_from_icon_name(kArrowDown, Gtk::ICON_SIZE_BUTTON);
  arrow_.set_image(arrowIcon_);
  arrow_.set_sensitive(!params_.items.empty());
  fieldBox_.pack_start(arrow_, false, false);
  pack_start(fieldBox_, false, false);

  listScroller_.get_style_context()->add_class("select-list");
  listScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  listScroller_.set_max_content_height(kSelectListMaxHeight);
  listScroller_.set_propagate_natural_height(true);
  listScroller_.set_margin_top(kListGap);
  listScroller_.add(list_);
  listScroller_.set_no_show_all(true);
  pack_start(listScroller_, false, false);

  setTextQuietly(params_.value);
  filtered_ = params_.items;
  rebuildRows();

  entry_.signal_changed().connect([this] {
    if (!updating_ && params_.onChanged) params_.onChanged(entry_.get_text());
    onTextChanged();
  });
  entry_.property_is_focus().signal_changed().connect(
      [this] { onFocusChanged(entry_.is_focus()); });
  entry_.signal_activate().connect([this] {
    if (params_.onChanged) params_.onChanged(entry_.get_text());
    dropFocus();
  });
  arrow_.signal_clicked().connect([this] { onArrow(); });
}

SearchableSelect::~SearchableSelect() { caretIdle_.disconnect(); }

Gtk::Widget* SearchableSelect::row(std::size_t i) { return i < rows_.size() ? rows_[i] : nullptr; }

void SearchableSelect::update(Params params) {
  const bool valueChanged = params.value != params_.value;
  const bool itemsChanged = params.items != params_.items;
  params_ = std::move(params);
  title_.set_text(params_.label);
  entry_.set_placeholder_text(params_.hint);
  arrow_.set_sensitive(!params_.items.empty());
  if (valueChanged) setTextQuietly(params_.value);
  if (itemsChanged) {
    filtered_ = params_.items;
    applyFilter();
  }
  if (params_.items.empty()) setOpen(false);
}

void SearchableSelect::setTextQuietly(const std::string& text) {
  updating_ = true;
  entry_.set_text(text);
  caretToEndSoon();
  updating_ = false;
}

void SearchableSelect::caretToEndSoon() {
  caretIdle_.disconnect();
  caretIdle_ = Glib::signal_idle().connect([this] {
    entry_.set_position(-1);
    return false;
  });
}

void SearchableSelect::applyFilter() {
  filtered_ = filterItems(params_.items, entry_.get_text(), params_.labelKey);
  rebuildRows();
}

void SearchableSelect::rebuildRows() {
  for (Gtk::Widget* r : rows_) discardChild(list_, *r);
  rows_.clear();
  for (std::size_t i = 0; i < filtered_.size(); ++i) {
    auto* tap = Gtk::make_managed<TapArea>([this, i] { pick(i); });
    tap->set_can_focus(false);  // a tap must not take the focus from the field
    tap->set_name("item_" + std::to_string(i));
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    line->get_style_context()->add_class("select-row");
    auto* label = Gtk::make_managed<Gtk::Label>(itemLabel(filtered_[i], params_.labelKey));
    label->get_style_context()->add_class("select-row-label");
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_single_line_mode(true);
    line->pack_start(*label, true, true);
    const std::string tagText = itemTag(filtered_[i]);
    if (!tagText.empty()) {
      auto* tag = Gtk::make_managed<Gtk::Label>(tagText);
      tag->get_style_context()->add_class("select-row-tag");
      tag->set_margin_end(kTagEndSpace);
      line->pack_start(*tag, false, false);
    }
    tap->add(*line);
    tap->setHoverTarget(*line);
    list_.pack_start(*tap, false, false);
    tap->show_all();
    rows_.push_back(tap);
  }
}

void SearchableSelect::pick(std::size_t i) {
  if (i >= filtered_.size()) return;
  const std::string label = itemLabel(filtered_[i], params_.labelKey);
  updating_ = true;
  entry_.set_text(label);
  if (params_.onChanged) params_.onChanged(label);
  caretToEndSoon();
  setOpen(false);
  dropFocus();
  updating_ = false;
}

void SearchableSelect::onTextChanged() {
  if (updating_ || params_.items.empty()) return;
  applyFilter();
  if (entry_.is_focus()) setOpen(true);
}

void SearchableSelect::onFocusChanged(bool focused) {
  if (params_.items.empty()) {
    setOpen(false);
    return;
  }
  if (focused) {
    closeTimer_.cancel();
    caretToEndSoon();
    setOpen(true);
    return;
  }
  // A tap on a suggestion lands before the list goes away.
  closeTimer_ = core::clock().schedule(kSelectCloseDelay, [this] {
    if (get_mapped() && !entry_.is_focus()) setOpen(false);
  });
}

void SearchableSelect::onArrow() {
  if (params_.items.empty()) return;
  if (entry_.is_focus()) {
    setOpen(!open_);
  } else {
    entry_.grab_focus();
  }
}

void SearchableSelect::dropFocus() {
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    if (window->get_focus() == &entry_) window->unset_focus();
  }
}

void SearchableSelect::setOpen(bool open) {
  if (params_.items.empty()) open = false;
  if (!get_mapped() || open == open_) return;
  open_ = open;
  listScroller_.set_visible(open);
  if (open) list_.show_all();
  arrowIcon_.set_from_icon_name(open ? kArrowUp : kArrowDown, Gtk::ICON_SIZE_BUTTON);
}

}  // namespace ui
