/*
 * Keeps a chat's composer text as code points, together with its selection and the recorded
 * mention ranges, and applies edits so that the three stay in step. Partial edits go through
 * replaceRecorded, which changes the text, shifts or drops ranges and places the caret but
 * notifies nobody. Its caller must then run commit, which refreshes the UTF-8 copy before
 * listeners run. setText skips that path and drops the recorded ranges. Selection changes commit
 * with textChanged false, leaving the UTF-8 copy as it is.
 */
#include "features/composer/mention_text_controller.h"

#include <algorithm>

#include "core/state/container.h"
#include "features/composer/draft_mirror.h"
#include "features/composer/mention_span_builder.h"
#include "features/composer/mention_text_unicode.h"

namespace composer {

// The request is counted even when no field is bound, so the count says how often focus was asked
// for, not how often a field took it.
void FocusNode::requestFocus() {
  if (disposed()) return;
  ++focusRequests_;
  handlers_->notify(std::make_shared<const bool>(true));
}

core::Subscription FocusNode::bind(std::function<void()> focus) {
  return handlers_->add([focus = std::move(focus)](const bool&) { focus(); });
}

MentionTextController::MentionTextController(std::shared_ptr<FocusNode> focus)
    : focus_(std::move(focus)) {}

void MentionTextController::replaceRange(int start, int end, const std::string& insert) {
  replaceRecorded(start, end, toChars(insert), nullptr, true);
  commit(true);
}

// The range has to be final before delta is computed, because both the shifting of later mentions
// and the caret depend on it. After this returns, chars_ is new while utf8_ still holds the old
// text until commit.
void MentionTextController::replaceRecorded(int start, int end, const std::u32string& insert,
                                            const MentionRange* recorded, bool parseFallback) {
  const int len = length();
  start = std::clamp(start, 0, len);
  end = std::clamp(end, 0, len);
  if (start > end) std::swap(start, end);
  if (end > start) {
    bool grown = true;
    // Widens a range that cuts into a recorded token: with a token at [3, 12), deleting [5, 6)
    // becomes deleting [3, 12). Passes repeat until none widens the range. An empty range skips
    // this, so typing inside a token keeps its characters but loses its record below.
    while (grown) {
      grown = false;
      for (const auto& m : mentions_) {
        if (m.start < end && start < m.end && (m.start < start || m.end > end)) {
          start = std::min(start, m.start);
          end = std::max(end, m.end);
          grown = true;
        }
      }
    }
    const bool touchedRecorded = std::any_of(mentions_.begin(), mentions_.end(), [&](auto& m) {
      return m.start < end && start < m.end;
    });
    // Applies to pure deletions that touch no recorded mention. In an unrecorded "@Tom(42) ",
    // deleting the blank at [8, 9) finds the token ending at 8, so start becomes 0 and the whole
    // token goes.
    if (parseFallback && !touchedRecorded && insert.empty()) {
      const int token = tokenEndingAt(chars_, start);
      // Moving start back over a recorded mention would cut it, so the parsed token is ignored if
      // the two overlap.
      const bool overlapsRecorded =
          token >= 0 && std::any_of(mentions_.begin(), mentions_.end(),
                                    [&](auto& m) { return m.start < start && token < m.end; });
      if (token >= 0 && !overlapsRecorded) start = token;
    }
  }
  // Ranges at or after the old end move by this much: replacing 1 character with 4 gives +3. A
  // mention that starts exactly at an insertion point moves, while one that ends there stays.
  const int delta = static_cast<int>(insert.size()) - (end - start);
  std::vector<MentionRange> kept;
  kept.reserve(mentions_.size() + 1);
  for (auto m : mentions_) {
    if (m.end <= start) {
      kept.push_back(std::move(m));
    } else if (m.start >= end) {
      m.start += delta;
      m.end += delta;
      kept.push_back(std::move(m));
    }
    // A range the edit cuts into is no mention any more.
  }
  chars_.replace(start, end - start, insert);
  if (recorded) {
    // The offsets arrive relative to the insert and become absolute only here, since start may
    // have moved above. Sorting keeps mentions_ in text order.
    MentionRange m = *recorded;
    m.start += start;
    m.end += start;
    kept.push_back(std::move(m));
    std::sort(kept.begin(), kept.end(), [](auto& a, auto& b) { return a.start < b.start; });
  }
  mentions_ = std::move(kept);
  selection_ = TextSelection::collapsed(start + static_cast<int>(insert.size()));
}

void MentionTextController::setText(const std::string& text, TextSelection selection) {
  chars_ = toChars(text);
  mentions_.clear();
  selection_ = selection;
  commit(true);
}

// A collapsed caret may not rest inside a token, whether recorded or parsed. A selection with
// extent is stored as given.
void MentionTextController::setSelection(TextSelection selection) {
  const TextSelection previous = selection_;
  if (selection.valid() && selection.isCollapsed()) {
    const int caret = selection.base;
    for (const auto& m : mentionTokens(chars_, mentions_)) {
      if (m.start < caret && caret < m.end) {
        int edge;
        if (previous.valid() && previous.isCollapsed() && previous.base != caret) {
          // Stepping left from 9 to 8 in a token at [0, 9) lands on 0, so one arrow key crosses
          // the whole token.
          edge = caret < previous.base ? m.start : m.end;
        } else {
          // With no earlier caret to compare, the nearer edge wins: in [0, 9) caret 4 goes to 0
          // and caret 5 to 9. An exact middle goes to the start.
          edge = caret * 2 > m.start + m.end ? m.end : m.start;
        }
        selection = TextSelection::collapsed(edge);
        break;
      }
    }
  }
  if (selection == selection_) return;
  selection_ = selection;
  commit(false);
}

void MentionTextController::clear() { setText("", TextSelection::collapsed(0)); }

// With "hi @" and atOffset 3, "Tom(42) " is inserted at 4. The range starts at -1 relative to the
// insert so that it covers the "@" already typed, giving [3, 12). Without an "@" there, the range
// covers the insert alone.
void MentionTextController::insertMentionAt(const std::string& nickname, const std::string& userId,
                                            int atOffset) {
  if (!selection_.valid()) return;
  const int pos = std::clamp(atOffset + 1, 0, length());
  const std::u32string insert = toChars(nickname + "(" + userId + ") ");
  const bool afterAt = atOffset >= 0 && pos == atOffset + 1 && chars_[atOffset] == U'@';
  MentionRange range{.start = afterAt ? -1 : 0,
                     .end = static_cast<int>(insert.size()),
                     .userId = userId,
                     .label = (afterAt ? "@" : "") + nickname};
  replaceRecorded(pos, pos, insert, &range, false);
  commit(true);
  moveCursorTo(pos + static_cast<int>(insert.size()));
}

void MentionTextController::insertMention(const std::string& label, const std::string& userId) {
  const std::u32string insert = toChars(label + "(" + userId + ") ");
  const MentionRange range{
      .start = 0, .end = static_cast<int>(insert.size()), .userId = userId, .label = label};
  int start = length();
  int end = start;
  if (selection_.valid()) {
    start = selection_.start();
    end = selection_.end();
  }
  replaceRecorded(start, end, insert, &range, false);
  // Read back from selection_ because the replaced range may have grown to the left, and read
  // before commit because a listener could change the selection.
  const int caret = selection_.base;
  commit(true);
  moveCursorTo(caret);
}

void MentionTextController::deleteBackward() {
  if (selection_.valid() && !selection_.isCollapsed()) {
    replaceRecorded(selection_.start(), selection_.end(), {}, nullptr, false);
  } else {
    const int pos = selection_.valid() ? std::min(selection_.base, length()) : length();
    if (pos <= 0 || chars_.empty()) return;
    const std::vector<int> bounds = graphemeBoundaries(chars_);
    // The cluster that reaches the caret.
    auto after = std::lower_bound(bounds.begin(), bounds.end(), pos);
    // Here s is the end of the cluster and e its start. As pos is above 0, there is a boundary
    // before the one found. With boundaries {0, 1, 4}, a caret at 3 or 4 removes [1, 4), so a
    // cluster is never split.
    const int s = *after;
    const int e = *(after - 1);
    replaceRecorded(e, s, {}, nullptr, true);
  }
  const int caret = selection_.base;
  commit(true);
  moveCursorTo(caret);
}

void MentionTextController::moveCursorTo(int offset) {
  if (disposed()) return;
  // Focus is requested before the equality check, so a caret already in place still brings the
  // field its focus.
  if (focus_) focus_->requestFocus();
  const TextSelection next = TextSelection::collapsed(std::clamp(offset, 0, length()));
  if (next == selection_) return;
  selection_ = next;
  commit(false);
}

// The default selection is invalid, so afterwards insertAtCursor appends at the end and
// insertMentionAt does nothing until a caret is set.
void MentionTextController::applySyncedInput(const std::string& text) {
  setText(text, TextSelection{});
}

void MentionTextController::commit(bool textChanged) {
  if (disposed()) return;
  if (textChanged) {
    utf8_ = toUtf8(chars_);
    lastText_ = utf8_;
  }
  listeners_->notify(std::make_shared<const Change>(Change{.textChanged = textChanged}));
}

void insertAtCursor(MentionTextController& controller, const std::string& text) {
  const TextSelection sel = controller.selection();
  if (sel.valid()) {
    controller.replaceRange(sel.start(), sel.end(), text);
  } else {
    controller.replaceRange(controller.length(), controller.length(), text);
  }
  // The edit already left the caret here; the call is needed for its focus request.
  controller.moveCursorTo(controller.selection().base);
}

void insertMention(MentionTextController& controller, const std::string& label,
                   const std::string& userId) {
  controller.insertMention(label, userId);
}

void moveCursorTo(MentionTextController& controller, int offset) {
  controller.moveCursorTo(offset);
}

const core::Provider<FocusNode> composerFocusNodeProvider{
    "composerFocusNodeProvider", [](core::Container&) { return core::makeHolder<FocusNode>(); }};

const core::FamilyProvider<MentionTextController> mentionTextControllerProvider{
    "mentionTextControllerProvider", [](core::Container& c, const std::string&) {
      c.get(draftMirrorProvider);  // the drafts of every chat arrive through one mirror
      return core::makeHolder<MentionTextController>(c.get(composerFocusNodeProvider));
    }};

}  // namespace composer
