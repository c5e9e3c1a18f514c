#include "features/community/views/editor_word_counter.h"

#include <utility>

#include "features/community/editor_word_count.h"

namespace community {

namespace {

// Where the stretch before `at` may start: at a character such that it and the character
// before it (white space skipped, as the count drops it) split clusters, both before `at`.
Gtk::TextIter stretchStart(Gtk::TextIter at) {
  Gtk::TextIter later = at;
  bool haveLater = false;
  while (at.backward_char()) {
    const gunichar c = at.get_char();
    if (isEditorWhiteSpace(c)) continue;
    if (haveLater && editorClustersSplitBetween(c, later.get_char())) return later;
    later = at;
    haveLater = true;
  }
  return at;
}

// Where the stretch after `at` may end: before a character that splits from the one before
// it, both at or after `at`.
Gtk::TextIter stretchEnd(Gtk::TextIter at) {
  gunichar earlier = 0;
  bool haveEarlier = false;
  for (; !at.is_end(); at.forward_char()) {
    const gunichar c = at.get_char();
    if (isEditorWhiteSpace(c)) continue;
    if (haveEarlier && editorClustersSplitBetween(earlier, c)) return at;
    earlier = c;
    haveEarlier = true;
  }
  return at;
}

}  // namespace

EditorWordCounter::EditorWordCounter(Glib::RefPtr<Gtk::TextBuffer> buffer,
                                     std::function<void()> onChange)
    : buffer_(std::move(buffer)), onChange_(std::move(onChange)) {
  from_ = buffer_->create_mark(buffer_->begin(), true);
  to_ = buffer_->create_mark(buffer_->begin(), false);
  count_ = countBetween(buffer_->begin(), buffer_->end());
  // Before the buffer's own handlers, while the old text is still there.
  connections_.push_back(buffer_->signal_insert().connect(
      [this](const Gtk::TextIter& at, const Glib::ustring&, int) { beforeEdit(at, at); }, false));
  connections_.push_back(buffer_->signal_erase().connect(
      [this](const Gtk::TextIter& start, const Gtk::TextIter& end) { beforeEdit(start, end); },
      false));
  connections_.push_back(buffer_->signal_changed().connect([this] { afterEdit(); }));
}

EditorWordCounter::~EditorWordCounter() {
  for (auto& c : connections_) c.disconnect();
  for (const auto& mark : {from_, to_}) {
    if (!mark->get_deleted()) buffer_->delete_mark(mark);
  }
}

std::size_t EditorWordCounter::countBetween(const Gtk::TextIter& start,
                                            const Gtk::TextIter& end) const {
  return editorWordCount(buffer_->get_text(start, end, true));
}

void EditorWordCounter::beforeEdit(const Gtk::TextIter& start, const Gtk::TextIter& end) {
  Gtk::TextIter from = start;
  Gtk::TextIter to = end;
  if (from.compare(to) > 0) std::swap(from, to);
  from = stretchStart(from);
  to = stretchEnd(to);
  buffer_->move_mark(from_, from);
  buffer_->move_mark(to_, to);
  stretchBefore_ = countBetween(from, to);
  pending_ = true;
}

void EditorWordCounter::afterEdit() {
  if (pending_) {
    pending_ = false;
    const std::size_t stretch = countBetween(from_->get_iter(), to_->get_iter());
    count_ = count_ - stretchBefore_ + stretch;
  } else {
    // A change that went by no insert or erase this counter saw: count it all.
    count_ = countBetween(buffer_->begin(), buffer_->end());
  }
  if (onChange_) onChange_();
}

}  // namespace community
