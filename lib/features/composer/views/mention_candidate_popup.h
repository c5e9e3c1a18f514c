// MentionCandidatePopup: the members and bots offered while a mention is typed, floating
// above the input area. A click on a row (or Enter on the highlighted one, see
// onComposerEnter) completes the mention. Nothing is shown while the list is empty.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <vector>

#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace Gtk {
class ListBox;
class ScrolledWindow;
}  // namespace Gtk

namespace composer {

inline constexpr char kBotTag[] = "Bot";

class MentionCandidatePopup : public Gtk::Box {
 public:
  explicit MentionCandidatePopup(core::Container& container);

  int rowCount() const;
  // The index of the highlighted row, -1 when none is (a stale index).
  int highlightedRow() const;
  void clickRow(int index);
  Gtk::ScrolledWindow* scroller() { return scroll_; }

 private:
  void rebuild();
  void refreshHighlight();
  void scrollTo(int offset);

  core::Container& container_;
  Gtk::ScrolledWindow* scroll_ = nullptr;
  Gtk::ListBox* list_ = nullptr;
  std::vector<Gtk::Widget*> rows_;
  std::vector<core::Subscription> subs_;
};

// Picking a candidate: the mention goes into the open chat's text, the list empties.
void pickMentionCandidate(core::Container& container, int index);

}  // namespace composer
