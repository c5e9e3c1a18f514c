// Keeps a GtkTextView's buffer equal to a MentionTextController. Edits typed into the view
// go to the controller first (so a backspace on a mention removes the whole token); every
// change of the controller reaches the buffer as the smallest replacement, and the spans
// are shown with tags: mention tokens display as "@name " (the "(id)" part is hidden) and
// emoji clusters are larger.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/state/subscription.h"

namespace Gtk {
class TextView;
}

namespace composer {

class MentionTextController;

class ComposerInputBuffer {
 public:
  // onUserText(text) runs after each change the user made in the view.
  ComposerInputBuffer(Gtk::TextView& view, std::shared_ptr<MentionTextController> controller,
                      std::function<void(const std::string&)> onUserText);
  ~ComposerInputBuffer();
  ComposerInputBuffer(const ComposerInputBuffer&) = delete;
  ComposerInputBuffer& operator=(const ComposerInputBuffer&) = delete;

  MentionTextController& controller() { return *controller_; }

 private:
  struct Signals;
  // A span tag over [start, end) of the buffer.
  struct TagRange {
    int tag = 0;
    int start = 0;
    int end = 0;
    auto operator<=>(const TagRange&) const = default;
  };
  void syncFromController(bool textChanged);
  // Brings the tags up to date after [from, from + removed) became `inserted` characters.
  // Only what changed is touched: re-tagging the whole text would make the view lay out
  // every line again on each key.
  void retag(int from, int removed, int inserted);
  std::vector<TagRange> wantedTags() const;

  Gtk::TextView& view_;
  std::shared_ptr<MentionTextController> controller_;
  std::function<void(const std::string&)> onUserText_;
  std::unique_ptr<Signals> signals_;
  core::Subscription controllerSub_;
  std::u32string shown_;        // what the buffer holds
  std::vector<TagRange> tags_;  // the tags the buffer holds, sorted
  bool applying_ = false;       // the buffer is being changed from the controller
  bool userEdit_ = false;       // the controller is being changed from the buffer
};

}  // namespace composer
