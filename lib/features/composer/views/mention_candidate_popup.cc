/*
 * Lists the group members that match a mention being typed and puts the picked one into the open
 * chat's text. The candidates, the highlighted index and the scroll offset come from providers:
 * new candidates rebuild the rows, while the other two only adjust those on screen. A click goes
 * through pickMentionCandidate(), which works on the provider's state and not on the widgets, so
 * it can be called without a popup. Row order must stay equal to candidate order, because the
 * row's index is all that a click passes on.
 */
#include "features/composer/views/mention_candidate_popup.h"

#include <gtkmm.h>

#include "core/state/container.h"
#include "features/composer/candidate_holders.h"
#include "features/composer/mention_text_controller.h"
#include "features/composer/views/candidate_rows.h"
#include "features/composer/views/panel_width.h"
#include "features/conversations/current_chat.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"

namespace composer {

namespace {

constexpr int kMentionPopupMaxHeight = 200;

// The rows' inset of 8px on the left comes from the padding here, not from a widget margin.
void addPopupCss() {
  ui::ensureKitCss("mention-popup", [](const ui::AppPalette&) {
    return std::string(
        ".mention-popup { background-color: @background; }\n"
        ".mention-popup scrollbar { opacity: 1; }\n"
        ".mention-row { padding: 0 0 0 8px; min-height: 40px; background-color: @background; }\n"
        ".mention-row.highlighted { background-color: @primarySoft; }\n"
        ".mention-name { color: @textPrimary; font-size: 12px; }\n"
        ".mention-id { color: @textMuted; font-size: 12px; }\n"
        ".mention-bot-tag { color: @accent; font-size: 9px; border: 0.5px solid @accent; "
        "border-radius: 3px; padding: 0 3px; }\n");
  });
}

// Shows "@" + nickname, then the bot tag for members at the bot level only, then the user id,
// which tells members with equal nicknames apart.
Gtk::Widget* buildRow(const proto::GroupMember& member) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* name = Gtk::make_managed<Gtk::Label>("@" + member.user().nickname());
  name->get_style_context()->add_class("mention-name");
  box->pack_start(*name, Gtk::PACK_SHRINK);
  if (member.userlevel() == kBotCandidateLevel) {
    auto* tag = Gtk::make_managed<Gtk::Label>(kBotTag);
    tag->get_style_context()->add_class("mention-bot-tag");
    tag->set_valign(Gtk::ALIGN_CENTER);
    box->pack_start(*tag, Gtk::PACK_SHRINK);
  }
  auto* id = Gtk::make_managed<Gtk::Label>(member.user().userid());
  id->get_style_context()->add_class("mention-id");
  box->pack_start(*id, Gtk::PACK_SHRINK);
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->get_style_context()->add_class("mention-row");
  row->add(*box);
  row->set_size_request(-1, kCandidateRowHeight);
  return row;
}

}  // namespace

// Does nothing without an open chat or with an index outside the current candidates, which
// includes the -1 GTK gives for a row that is no longer in a list.
void pickMentionCandidate(core::Container& container, int index) {
  const auto chat = conversations::currentChat(container);
  if (!chat) return;
  // A copy on purpose: inserting changes the text, which may replace the candidates while `user`
  // still refers to an entry of this list.
  const MentionCandidates candidates = container.get(mentionCandidatesProvider)->state();
  if (index < 0 || index >= static_cast<int>(candidates.list.size())) return;
  const auto& user = candidates.list[index].user();
  // Each chat has its own text controller, so the mention goes into the open chat's text, at the
  // offset stored with the candidates.
  container.get(mentionTextControllerProvider, chat->chatId)
      ->insertMentionAt(user.nickname(), user.userid(), candidates.atOffset);
  // Cleared after the insertion, so that candidates set while the text changes are dropped too.
  clearMentionCandidates(container);
}

// Builds the empty list, then subscribes, then fills it from the current state. The listeners
// capture `this`, and their subscriptions are kept in `subs_` with the popup.
MentionCandidatePopup::MentionCandidatePopup(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container) {
  addPopupCss();
  get_style_context()->add_class("mention-popup");
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_END);
  scroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroll_->set_overlay_scrolling(false);
  // The popup grows with its rows up to the maximum height and scrolls beyond it.
  scroll_->set_propagate_natural_height(true);
  scroll_->set_max_content_height(kMentionPopupMaxHeight);
  list_ = Gtk::make_managed<Gtk::ListBox>();
  list_->set_selection_mode(Gtk::SELECTION_NONE);
  list_->signal_row_activated().connect(
      [this](Gtk::ListBoxRow* row) { pickMentionCandidate(container_, row->get_index()); });
  scroll_->add(*list_);
  pack_start(*scroll_, Gtk::PACK_EXPAND_WIDGET);
  subs_.push_back(container_.get(mentionCandidatesProvider)->listen([this](auto&) { rebuild(); }));
  subs_.push_back(
      container_.get(selectedMentionIndexProvider)->listen([this](auto&) { refreshHighlight(); }));
  subs_.push_back(
      container_.get(mentionPopupScrollController)->listen([this](const int& y) { scrollTo(y); }));
  rebuild();
}

// Drops all rows and makes them anew in candidate order. With no candidates the popup hides and
// sets the no-show-all flag, so that a show_all() on a parent does not reveal an empty box.
void MentionCandidatePopup::rebuild() {
  for (auto* row : rows_) ui::discardChild(*list_, *row);
  rows_.clear();
  const auto& candidates = container_.get(mentionCandidatesProvider)->state().list;
  if (candidates.empty()) {
    set_no_show_all(true);
    hide();
    return;
  }
  for (const auto& member : candidates) {
    auto* row = buildRow(member);
    list_->append(*row);
    rows_.push_back(row);
  }
  // Measured at every rebuild, so the popup takes up a changed panel width when the next
  // candidates arrive.
  set_size_request(instructionPanelWidth(*this), -1);
  // The new rows have no highlight class yet, and the index may not have changed, so its listener
  // cannot be relied on here.
  refreshHighlight();
  // Cleared first, because show_all() passes over a widget that has this flag.
  set_no_show_all(false);
  show_all();
}

int MentionCandidatePopup::rowCount() const { return static_cast<int>(rows_.size()); }

// Looks for the CSS class on the rows, so the answer is what the user sees marked; -1 when no row
// is.
int MentionCandidatePopup::highlightedRow() const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i]->get_style_context()->has_class("highlighted")) return static_cast<int>(i);
  }
  return -1;
}

// Activates the row as GTK would, so the pick takes the same path as a user's click. The cast
// holds because buildRow() makes nothing but ListBoxRow widgets.
void MentionCandidatePopup::clickRow(int index) {
  if (index < 0 || index >= rowCount()) return;
  static_cast<Gtk::ListBoxRow*>(rows_[index])->activate();
}

void MentionCandidatePopup::refreshHighlight() {
  highlightCandidateRow(rows_, container_.get(selectedMentionIndexProvider)->get());
}

void MentionCandidatePopup::scrollTo(int offset) { scrollCandidatesTo(*scroll_, offset); }

}  // namespace composer
