// MentionTextController: a chat's composer text with its selection and the mentions
// inserted into it, one per chat id, kept by mentionTextControllerProvider.
//
//   auto& c = *app::appContainer().get(composer::mentionTextControllerProvider, chatId);
//   composer::insertMention(c, "@" + nickname, userId);   // "@Tom(42) " at the caret
//   composer::insertAtCursor(c, "\n");
//
// Offsets count Unicode characters (code points), as GtkTextBuffer offsets do. Each
// mention inserted through this class keeps its range and user id, so the send, the spans
// and whole-token deletion do not depend on parsing the nickname. Text without a recorded
// range (a pushed draft) is parsed instead. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/state/holder.h"
#include "core/state/listener_list.h"
#include "core/state/provider.h"
#include "core/state/subscription.h"

namespace composer {

// Base and extent of the selection; -1 for no selection (no caret).
struct TextSelection {
  int base = -1;
  int extent = -1;

  static TextSelection collapsed(int offset) { return {offset, offset}; }
  bool valid() const { return base >= 0 && extent >= 0; }
  bool isCollapsed() const { return base == extent; }
  int start() const { return base < extent ? base : extent; }
  int end() const { return base < extent ? extent : base; }
  bool operator==(const TextSelection&) const = default;
};

// A mention token in the text: [start, end) holds label + "(" + userId + ") ".
struct MentionRange {
  int start = 0;
  int end = 0;
  std::string userId{};
  std::string label{};  // what the token shows before its blank, such as "@Tom (work)"
  bool operator==(const MentionRange&) const = default;
};

// The keyboard focus of the composer's text field. The field binds its widget; anyone
// may ask for the focus, which does nothing while no field is bound.
class FocusNode : public core::HolderBase {
 public:
  void requestFocus();
  // The field's handler; returns a subscription that unbinds it.
  core::Subscription bind(std::function<void()> focus);
  int focusRequests() const { return focusRequests_; }

 protected:
  void disposeImpl() override { handlers_->close(); }

 private:
  std::shared_ptr<core::detail::ListenerList<bool>> handlers_ =
      std::make_shared<core::detail::ListenerList<bool>>();
  int focusRequests_ = 0;
};

class MentionTextController : public core::HolderBase {
 public:
  struct Change {
    bool textChanged = false;
  };

  explicit MentionTextController(std::shared_ptr<FocusNode> focus = nullptr);
  ~MentionTextController() override { dispose(); }

  const std::string& text() const { return utf8_; }
  const std::u32string& chars() const { return chars_; }
  int length() const { return static_cast<int>(chars_.size()); }
  TextSelection selection() const { return selection_; }
  const std::vector<MentionRange>& mentions() const { return mentions_; }
  // The text as of the last change handling.
  const std::string& lastText() const { return lastText_; }

  // An edit: [start, end) becomes `insert`, the caret after it. A deletion that touches a
  // recorded mention removes the whole token; a backspace right after an unrecorded token
  // ("@name(id)") removes that token. Ranges after the edit move with it.
  void replaceRange(int start, int end, const std::string& insert);
  // Replaces the whole text (mentions dropped) with the given selection.
  void setText(const std::string& text, TextSelection selection);
  // Selection only; a collapsed caret inside a mention moves to its nearer edge, or in the
  // direction it moved from the previous caret.
  void setSelection(TextSelection selection);
  // Empty text, caret at 0.
  void clear();

  // nickname + "(" + userId + ") " right after the "@" at atOffset; nothing without a
  // valid selection.
  void insertMentionAt(const std::string& nickname, const std::string& userId, int atOffset);
  // text + "(" + userId + ") " at the caret, recorded as one mention.
  void insertMention(const std::string& label, const std::string& userId);
  // Removes the selection, or the grapheme cluster or whole mention before the caret
  // (at the end of the text without a valid selection).
  void deleteBackward();
  // Asks for the field's focus, then collapses the selection at offset.
  void moveCursorTo(int offset);
  // A draft from another device: the whole text, no selection, no recorded mentions.
  void applySyncedInput(const std::string& text);

  // fn runs after every change of text or selection.
  core::Subscription listen(std::function<void(const Change&)> fn) {
    return listeners_->add(std::move(fn));
  }

 protected:
  void disposeImpl() override { listeners_->close(); }

 private:
  // The edit behind every change: [start, end) becomes insert (grown to whole recorded
  // tokens it touches, and with parseFallback to an unrecorded token a deletion reaches);
  // `recorded`, offsets relative to the insert, becomes a mention. Caret after the insert.
  void replaceRecorded(int start, int end, const std::u32string& insert,
                       const MentionRange* recorded, bool parseFallback);
  void commit(bool textChanged);

  std::shared_ptr<FocusNode> focus_;
  std::u32string chars_;
  std::string utf8_;
  std::string lastText_;
  TextSelection selection_;
  std::vector<MentionRange> mentions_;
  std::shared_ptr<core::detail::ListenerList<Change>> listeners_ =
      std::make_shared<core::detail::ListenerList<Change>>();
};

// Replaces a valid selection by text, caret after it; with no valid selection the text
// goes at the end, so the draft is never lost.
void insertAtCursor(MentionTextController& controller, const std::string& text);
// label + "(" + userId + ") " at the caret (the message view's "@Ta").
void insertMention(MentionTextController& controller, const std::string& label,
                   const std::string& userId);
void moveCursorTo(MentionTextController& controller, int offset);

extern const core::Provider<FocusNode> composerFocusNodeProvider;
extern const core::FamilyProvider<MentionTextController> mentionTextControllerProvider;

}  // namespace composer
