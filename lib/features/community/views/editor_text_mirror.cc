/*
 * Mirrors a text buffer into a std::string by repeating each insert and erase on the string's
 * bytes. The handlers run while the buffer still holds its old text, so the character offsets they
 * read fit the string as it stands. byteOf turns those offsets into UTF-8 byte positions, starting
 * from the place the last edit left behind.
 */
#include "features/community/views/editor_text_mirror.h"

#include <glib.h>

#include <utility>

namespace community {

namespace {

bool continuesCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

EditorTextMirror::EditorTextMirror(Glib::RefPtr<Gtk::TextBuffer> buffer, std::string& target,
                                   std::function<bool()> paused)
    : buffer_(std::move(buffer)), target_(target), paused_(std::move(paused)) {
  // Both before the buffer's own handlers, so that whoever hears "changed" reads the new text.
  connections_.push_back(buffer_->signal_insert().connect(
      [this](const Gtk::TextIter& at, const Glib::ustring& text, int bytes) {
        if (paused_ && paused_()) {
          // A paused edit leaves the string alone, so the remembered pair is set back to 0 and 0,
          // which match in whatever text follows.
          hintOffset_ = 0;
          hintByte_ = 0;
          return;
        }
        const auto chars = static_cast<int>(g_utf8_strlen(text.data(), bytes));
        const int from = at.get_offset();
        const std::size_t byte = byteOf(from);
        target_.insert(byte, text.data(), static_cast<std::size_t>(bytes));
        hintOffset_ = from + chars;
        hintByte_ = byte + static_cast<std::size_t>(bytes);
      },
      false));
  connections_.push_back(buffer_->signal_erase().connect(
      [this](const Gtk::TextIter& start, const Gtk::TextIter& end) {
        if (paused_ && paused_()) {
          hintOffset_ = 0;
          hintByte_ = 0;
          return;
        }
        int from = start.get_offset();
        int to = end.get_offset();
        // The ends may arrive in either order; unswapped, last - first would wrap around as
        // unsigned.
        if (from > to) std::swap(from, to);
        const std::size_t first = byteOf(from);
        const std::size_t last = byteOf(to);
        target_.erase(first, last - first);
        hintOffset_ = from;
        hintByte_ = first;
      },
      false));
}

EditorTextMirror::~EditorTextMirror() {
  for (auto& c : connections_) c.disconnect();
}

// Walks whole characters, stepping over continuation bytes. In "a字b", offset 2 from the start is
// byte 4: one byte for a, three for 字. An offset past the end stops at the string's size.
std::size_t EditorTextMirror::byteOf(int offset) {
  if (hintByte_ > target_.size()) {
    hintOffset_ = 0;
    hintByte_ = 0;
  }
  std::size_t byte = hintByte_;
  int at = hintOffset_;
  while (at < offset && byte < target_.size()) {
    ++byte;
    while (byte < target_.size() && continuesCharacter(target_[byte])) ++byte;
    ++at;
  }
  while (at > offset && byte > 0) {
    --byte;
    while (byte > 0 && continuesCharacter(target_[byte])) --byte;
    --at;
  }
  return byte;
}

}  // namespace community
