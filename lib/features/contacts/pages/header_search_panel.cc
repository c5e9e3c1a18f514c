/*
 * Shows the header search's sections as one lazy list. The panel listens to the notifier, flattens
 * each new state into title and result entries, and resets the list, which asks the panel for row
 * kinds, widgets and bindings by index. A tap on a result is handed to onHeaderSearchResultTap.
 */
#include "features/contacts/pages/header_search_panel.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "core/state/container.h"
#include "features/contacts/pages/contacts_pages_css.h"
#include "ui/avatar/avatar.h"
#include "ui/common/discard.h"
#include "ui/common/tap_area.h"

namespace contacts {

namespace {

constexpr int kSearchTitleKind = 0;
constexpr int kSearchResultKind = 1;
constexpr int kSearchRowEstimate = 58;
constexpr int kSearchRowSpacing = 10;
constexpr int kSearchRowPaddingX = 14;
constexpr int kSearchRowPaddingY = 8;

Gtk::Label* ellipsizedLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_single_line_mode(true);
  label->get_style_context()->add_class(cssClass);
  return label;
}

}  // namespace

HeaderSearchPanel::HeaderSearchPanel(core::Container& container) : container_(container) {
  addContactsPagesCss();
  get_style_context()->add_class("header-search-panel");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  ui::LazyList::Options options;
  options.estimatedRowHeight = kSearchRowEstimate;
  list_ = Gtk::make_managed<ui::LazyList>(static_cast<ui::LazyListModel&>(*this), options);
  add(*list_);
  // Listening alone reports later changes, so the current state is also shown once, for results
  // that were there before the panel.
  auto search = container_.get(headerSearchProvider);
  sub_ = search->listen([this](const HeaderSearchSections& s) { show(s); });
  show(search->state());
  show_all();
}

HeaderSearchPanel::~HeaderSearchPanel() { sub_.reset(); }

// Sections with 3 and 2 results become 7 entries: title, three results, title, two results. The
// list is reset last, because its indices refer to the new entries.
void HeaderSearchPanel::show(const HeaderSearchSections& sections) {
  entries_.clear();
  for (const HeaderSearchSection& section : sections) {
    entries_.push_back({section.title, nullptr});
    for (const nlohmann::json& result : section.list) entries_.push_back({"", result});
  }
  list_->reset();
}

// A null result marks a title. Results cannot be mistaken for one, since homeSearchSections keeps
// only objects.
int HeaderSearchPanel::rowKind(int index) const {
  return entries_[index].result.is_null() ? kSearchTitleKind : kSearchResultKind;
}

// The widget type must match the kind: bindRow casts to Gtk::Label for titles and to ui::TapArea
// for results without a check.
Gtk::Widget* HeaderSearchPanel::createRow(int kind) {
  if (kind == kSearchTitleKind) {
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->set_xalign(0);
    title->get_style_context()->add_class("header-search-title");
    return title;
  }
  auto* tap = Gtk::make_managed<ui::TapArea>();
  tap->get_style_context()->add_class("header-search-row");
  tap->setHandCursor(true);
  return tap;
}

void HeaderSearchPanel::bindRow(Gtk::Widget& row, int index) {
  const Entry& entry = entries_[index];
  if (entry.result.is_null()) {
    static_cast<Gtk::Label&>(row).set_text(entry.title);
    return;
  }
  auto& tap = static_cast<ui::TapArea&>(row);
  // A bound row may still hold the content of an earlier binding, and a tap area takes one child,
  // so the old one goes before add.
  ui::discardChildren(tap);
  // A copy, which the tap handler captures in turn: entries_ is cleared on the next state, and a
  // reference would then dangle.
  const nlohmann::json result = entry.result;
  const std::string title = searchResultTitle(result);
  const std::string id = searchResultId(result);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kSearchRowSpacing);
  // An event box draws no padding of its own.
  line->set_margin_start(kSearchRowPaddingX);
  line->set_margin_end(kSearchRowPaddingX);
  line->set_margin_top(kSearchRowPaddingY);
  line->set_margin_bottom(kSearchRowPaddingY);
  std::string avatarUrl;
  // A missing, null or non-string avatarUrl leaves the address empty instead of throwing.
  if (auto it = result.find("avatarUrl"); it != result.end() && it->is_string()) {
    avatarUrl = it->get<std::string>();
  }
  line->pack_start(*ui::buildBadgedAvatar(avatarUrl, false), Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(*ellipsizedLabel(title, "header-search-name"), Gtk::PACK_SHRINK);
  texts->pack_start(*ellipsizedLabel("ID:" + id, "header-search-id"), Gtk::PACK_SHRINK);
  line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  tap.add(*line);
  tap.setAccessibleName(title);
  tap.setOnTap([this, result] { onHeaderSearchResultTap(container_, result); });
  // The line is built after the constructor's show_all, so its widgets have to be shown here.
  line->show_all();
}

}  // namespace contacts
