/*
 * Passes a text view's insertions, deletions and caret moves to a MentionTextController and copies
 * the result back into the Gtk::TextBuffer. The stock insert and erase of a user edit are stopped,
 * so its text enters the buffer through syncFromController, which diffs the controller's
 * characters against shown_ and lets retag repair the span tags. Two flags break the loop:
 * applying_ lets the buffer's own handlers through while it is being written, and userEdit_ mutes
 * the controller listener while an edit is handed over. Positions are character offsets on both
 * sides, with hidden characters counted.
 */
#include "features/composer/views/composer_input_buffer.h"

#include <gtkmm.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "features/composer/mention_span_builder.h"
#include "features/composer/mention_text_controller.h"
#include "features/composer/mention_text_unicode.h"
#include "ui/theme/palette.h"

namespace composer {

namespace {

constexpr char kMentionTag[] = "composer-mention";
constexpr char kHiddenTag[] = "composer-mention-id";
constexpr char kEmojiTag[] = "composer-emoji";
// Indexes into kTagNames.
constexpr int kMentionTagId = 0;
constexpr int kHiddenTagId = 1;
constexpr int kEmojiTagId = 2;
// In the order of the ids above: retag finds a tag's name by indexing with TagRange::tag.
constexpr const char* kTagNames[] = {kMentionTag, kHiddenTag, kEmojiTag};
// Pixel sizes of the spans, as points at 96 dpi.
constexpr double kPointsPerPixel = 0.75;
constexpr double kMentionPixels = 14;
constexpr double kEmojiPixels = 20;

// Eight bytes hold "#", six digits and the terminator. The top byte, alpha, is dropped: 0xFF336699
// gives "#336699".
std::string rgbOf(ui::Argb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  return buf;
}

}  // namespace

// The handlers capture the ComposerInputBuffer and a reference to the buffer they hang on, so they
// must be cut when this object goes; otherwise the buffer would keep itself alive and call into a
// dead object.
struct ComposerInputBuffer::Signals {
  std::vector<sigc::connection> connections;
  ~Signals() {
    for (auto& c : connections) c.disconnect();
  }
};

ComposerInputBuffer::ComposerInputBuffer(Gtk::TextView& view,
                                         std::shared_ptr<MentionTextController> controller,
                                         std::function<void(const std::string&)> onUserText)
    : view_(view),
      controller_(std::move(controller)),
      onUserText_(std::move(onUserText)),
      signals_(std::make_unique<Signals>()) {
  auto buffer = view_.get_buffer();
  auto table = buffer->get_tag_table();
  // Names are unique in a tag table, and the three tags are added together, so one lookup answers
  // for all.
  if (!table->lookup(kMentionTag)) {
    auto mention = Gtk::TextTag::create(kMentionTag);
    mention->property_foreground() = rgbOf(ui::palette().textPrimary);
    mention->property_size_points() = kMentionPixels * kPointsPerPixel;
    table->add(mention);
    auto hidden = Gtk::TextTag::create(kHiddenTag);
    hidden->property_invisible() = true;
    table->add(hidden);
    auto emoji = Gtk::TextTag::create(kEmojiTag);
    emoji->property_size_points() = kEmojiPixels * kPointsPerPixel;
    table->add(emoji);
  }

  // Typed text and deletions go to the controller; the buffer follows it.
  signals_->connections.push_back(buffer->signal_insert().connect(
      [this, buffer](const Gtk::TextBuffer::iterator& pos, const Glib::ustring& text, int) {
        if (applying_) return;
        g_signal_stop_emission_by_name(buffer->gobj(), "insert-text");
        // Taken before the sync below, which changes the buffer and makes pos invalid.
        const int at = pos.get_offset();
        userEdit_ = true;
        controller_->replaceRange(at, at, text.raw());
        userEdit_ = false;
        syncFromController(true);
        // Gets the controller's whole text, not the typed piece, once buffer and controller agree.
        if (onUserText_) onUserText_(controller_->text());
      },
      false));
  signals_->connections.push_back(buffer->signal_erase().connect(
      [this, buffer](const Gtk::TextBuffer::iterator& a, const Gtk::TextBuffer::iterator& b) {
        if (applying_) return;
        g_signal_stop_emission_by_name(buffer->gobj(), "delete-range");
        userEdit_ = true;
        controller_->replaceRange(a.get_offset(), b.get_offset(), "");
        userEdit_ = false;
        syncFromController(true);
        if (onUserText_) onUserText_(controller_->text());
      },
      false));
  signals_->connections.push_back(buffer->signal_mark_set().connect(
      [this, buffer](const Gtk::TextBuffer::iterator&, const Glib::RefPtr<Gtk::TextMark>& mark) {
        // Edits and select_range move these marks too; without the flags the controller would take
        // those moves for the user's.
        if (applying_ || userEdit_) return;
        if (mark != buffer->get_insert() && mark != buffer->get_selection_bound()) return;
        const int cursor = buffer->get_insert()->get_iter().get_offset();
        const int bound = buffer->get_selection_bound()->get_iter().get_offset();
        userEdit_ = true;
        controller_->setSelection(TextSelection{bound, cursor});
        userEdit_ = false;
        syncFromController(false);
      }));
  controllerSub_ = controller_->listen([this](const MentionTextController::Change& change) {
    if (!userEdit_) syncFromController(change.textChanged);
  });
  syncFromController(true);
}

ComposerInputBuffer::~ComposerInputBuffer() = default;

void ComposerInputBuffer::syncFromController(bool textChanged) {
  auto buffer = view_.get_buffer();
  applying_ = true;
  const std::u32string& target = controller_->chars();
  if (textChanged && target != shown_) {
    // The smallest replacement between what is shown and the controller's text.
    std::size_t prefix = 0;
    const std::size_t maxPrefix = std::min(target.size(), shown_.size());
    while (prefix < maxPrefix && target[prefix] == shown_[prefix]) ++prefix;
    std::size_t suffix = 0;
    // The limit keeps the common end from overlapping the common start: for "aa" becoming "aaa"
    // prefix is 2, suffix stays 0 and one "a" is inserted at 2.
    while (suffix < maxPrefix - prefix &&
           target[target.size() - 1 - suffix] == shown_[shown_.size() - 1 - suffix]) {
      ++suffix;
    }
    const int from = static_cast<int>(prefix);
    const int removeTo = static_cast<int>(shown_.size() - suffix);
    if (removeTo > from)
      buffer->erase(buffer->get_iter_at_offset(from), buffer->get_iter_at_offset(removeTo));
    const std::u32string inserted = target.substr(prefix, target.size() - suffix - prefix);
    if (!inserted.empty()) buffer->insert(buffer->get_iter_at_offset(from), toUtf8(inserted));
    // Set before retag, which takes the new length from it.
    shown_ = target;
    retag(from, removeTo - from, static_cast<int>(inserted.size()));
  }
  const TextSelection sel = controller_->selection();
  // A typed character already moved the caret past itself: selecting the same range again
  // would only make the view lay out the caret's line once more.
  if (sel.valid() && (buffer->get_insert()->get_iter().get_offset() != sel.extent ||
                      buffer->get_selection_bound()->get_iter().get_offset() != sel.base)) {
    buffer->select_range(buffer->get_iter_at_offset(sel.extent),
                         buffer->get_iter_at_offset(sel.base));
  }
  applying_ = false;
}

std::vector<ComposerInputBuffer::TagRange> ComposerInputBuffer::wantedTags() const {
  std::vector<TagRange> out;
  const Span root = MentionSpanBuilder().build(*controller_);
  for (const Span* s : leafSpans(root)) {
    if (s->kind == Span::Kind::emoji) {
      const int len = static_cast<int>(toChars(s->text).size());
      out.push_back({kEmojiTagId, s->start, s->start + len});
    } else if (s->kind == Span::Kind::mention) {
      out.push_back({kMentionTagId, s->start, s->end});
      // "@name(id) " shows as "@name ": the "(id)" part is hidden.
      const int shownLabel = static_cast<int>(toChars(s->text).size()) - 1;
      // For "@Bob(42) " at 0 to 9 with span text "@Bob ", shownLabel is 4 and the range 4 to 8
      // hides "(42)"; the closing space stays visible.
      const int hideFrom = s->start + shownLabel;
      const int hideTo = s->end - 1;
      if (hideTo > hideFrom) out.push_back({kHiddenTagId, hideFrom, hideTo});
    }
  }
  // The set_symmetric_difference in retag needs both lists in this order: tag, then start, then
  // end.
  std::sort(out.begin(), out.end());
  return out;
}

void ComposerInputBuffer::retag(int from, int removed, int inserted) {
  auto buffer = view_.get_buffer();
  const int length = static_cast<int>(shown_.size());
  const int delta = inserted - removed;
  const int oldEnd = from + removed;
  std::vector<TagRange> wanted = wantedTags();
  // The tags as the edit left them: those clear of it moved with the text; those it cut
  // into or split leave pieces somewhere in their reach, which is redone.
  std::vector<TagRange> moved;
  std::vector<std::pair<int, int>> dirty{{from, from + inserted}};
  // A tag at 5 to 9 with one character inserted at 2 has delta 1 and becomes 6 to 10. One at 3 to
  // 8 with the insertion at 5 is cut, so 3 to 9 becomes dirty.
  for (TagRange r : tags_) {
    if (r.end <= from) {
      moved.push_back(r);
    } else if (r.start >= oldEnd) {
      r.start += delta;
      r.end += delta;
      moved.push_back(r);
    } else {
      dirty.emplace_back(std::min(r.start, from), std::max(r.end + delta, from + inserted));
    }
  }
  std::sort(moved.begin(), moved.end());
  std::vector<TagRange> changed;
  // What remains is in one list but not the other: tags to take off and tags to put on.
  std::set_symmetric_difference(moved.begin(), moved.end(), wanted.begin(), wanted.end(),
                                std::back_inserter(changed));
  for (const TagRange& r : changed) dirty.emplace_back(r.start, r.end);
  std::sort(dirty.begin(), dirty.end());
  std::vector<std::pair<int, int>> merged;
  for (auto [a, b] : dirty) {
    // A stale range may reach past the shortened text.
    a = std::clamp(a, 0, length);
    b = std::clamp(b, 0, length);
    if (b <= a) continue;
    if (!merged.empty() && a <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, b);
    } else {
      merged.emplace_back(a, b);
    }
  }
  // All three tags come off a dirty stretch before the wanted ones go back, clipped to it; outside
  // it they are already in place.
  for (const auto& [a, b] : merged) {
    for (const char* name : kTagNames) {
      buffer->remove_tag_by_name(name, buffer->get_iter_at_offset(a),
                                 buffer->get_iter_at_offset(b));
    }
    for (const TagRange& w : wanted) {
      if (w.start >= b || w.end <= a) continue;
      buffer->apply_tag_by_name(kTagNames[w.tag], buffer->get_iter_at_offset(std::max(w.start, a)),
                                buffer->get_iter_at_offset(std::min(w.end, b)));
    }
  }
  tags_ = std::move(wanted);
}

}  // namespace composer
