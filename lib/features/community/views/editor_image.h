// 插入图片 of both editors: pick one picture, refuse it above 10485760 bytes, make its
// upload key, upload it, and put "![](<address>)" where the cursor was when the picker
// opened, the cursor right after it. The place is a text mark, so text typed or deleted
// during the upload moves it along instead of leaving a stale offset. Offsets are
// characters, never bytes. Main loop only.
#pragma once

#include <gtkmm/textbuffer.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/async/task.h"

namespace Gtk {
class Widget;
}

namespace community {

// Follows a buffer's cursor as insertOffset does: -1 until the cursor is first known, and
// again after setText until it moves.
class EditorCursor {
 public:
  explicit EditorCursor(Glib::RefPtr<Gtk::TextBuffer> buffer);
  // An upload may keep the buffer after the page is gone.
  ~EditorCursor() { moved_.disconnect(); }
  EditorCursor(const EditorCursor&) = delete;
  EditorCursor& operator=(const EditorCursor&) = delete;
  int insertOffset() const { return offset_; }
  void setOffset(int offset) { offset_ = offset; }
  // Replaces the text without counting as a cursor move.
  void setText(const std::string& text);

 private:
  Glib::RefPtr<Gtk::TextBuffer> buffer_;
  int offset_ = -1;
  bool programmatic_ = false;
  sigc::connection moved_;
};

struct EditorImageTarget {
  Glib::RefPtr<Gtk::TextBuffer> buffer;
  EditorCursor* cursor = nullptr;
  // The page's uploading flag; `alive` false once the page is gone.
  std::function<void(bool)> setUploading;
  std::shared_ptr<bool> alive;
};

// The whole insertion; `context`: a widget of the page, for the picker's parent window.
core::Task<void> insertEditorImage(Gtk::Widget& context, EditorImageTarget target);
// Steps 3 on, after a file was picked: the size gate, the key, the upload and the insertion.
core::Task<void> uploadPostImage(EditorImageTarget target, Glib::RefPtr<Gtk::TextMark> at,
                                 std::string path, std::int64_t size);

}  // namespace community
