// Keeps a string equal to a text buffer's text edit by edit, so that a key in a long post
// copies only what it typed instead of the whole text. Main loop only.
#pragma once

#include <gtkmm/textbuffer.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace community {

class EditorTextMirror {
 public:
  // `target` must outlive the mirror and start equal to the buffer's text. While `paused`
  // answers true, edits are not mirrored (the caller is putting `target`'s own text in).
  EditorTextMirror(Glib::RefPtr<Gtk::TextBuffer> buffer, std::string& target,
                   std::function<bool()> paused = {});
  ~EditorTextMirror();
  EditorTextMirror(const EditorTextMirror&) = delete;
  EditorTextMirror& operator=(const EditorTextMirror&) = delete;

 private:
  // The byte index in `target_` of a character offset, walked from the last edit's place.
  std::size_t byteOf(int offset);

  Glib::RefPtr<Gtk::TextBuffer> buffer_;
  std::string& target_;
  std::function<bool()> paused_;
  int hintOffset_ = 0;
  std::size_t hintByte_ = 0;
  std::vector<sigc::connection> connections_;
};

}  // namespace community
