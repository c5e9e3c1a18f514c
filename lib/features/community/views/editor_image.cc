/*
 * Runs the picture insertion as coroutines on the main loop while the user goes on editing.
 * insertEditorImage fixes the spot with a text mark, waits for the picker and passes the chosen
 * file to uploadPostImage, which checks the size, makes the key, uploads and writes the Markdown
 * reference at the mark. The page may close during a wait, so the shared alive flag is read after
 * each one, before the page's callback or cursor is used. EditorCursor supplies the starting
 * offset and ignores changes made by its own setText.
 */
#include "features/community/views/editor_image.h"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "app/toast/toast.h"
#include "core/config/media_urls.h"
#include "core/log/log.h"
#include "features/community/post_editor_state.h"
#include "features/files/file_pickers.h"
#include "features/files/upload_key.h"
#include "features/files/upload_service.h"

namespace community {

// Records the offset at each cursor notification, except those raised while setText runs.
EditorCursor::EditorCursor(Glib::RefPtr<Gtk::TextBuffer> buffer) : buffer_(std::move(buffer)) {
  moved_ = buffer_->property_cursor_position().signal_changed().connect([this] {
    if (programmatic_) return;
    const int at = buffer_->property_cursor_position().get_value();
    if (at >= 0) offset_ = at;
  });
}

// The flag must surround set_text, since the buffer notifies during that call. Resetting to -1
// afterwards makes the next picture go to the end of the new text, unless the user places the
// cursor first.
void EditorCursor::setText(const std::string& text) {
  programmatic_ = true;
  buffer_->set_text(text);
  programmatic_ = false;
  offset_ = -1;
}

namespace {

// A mark stays in its buffer until deleted, and deleting one twice is an error in GTK, so both
// cases are checked.
void dropEditorMark(const Glib::RefPtr<Gtk::TextBuffer>& buffer,
                    const Glib::RefPtr<Gtk::TextMark>& mark) {
  if (mark && !mark->get_deleted()) buffer->delete_mark(mark);
}

}  // namespace

core::Task<void> insertEditorImage(Gtk::Widget& context, EditorImageTarget target) {
  Glib::RefPtr<Gtk::TextBuffer> buffer = target.buffer;
  const int known = target.cursor ? target.cursor->insertOffset() : -1;
  // The remembered offset may lie past the end of a shortened text: 12 in a buffer of 9 characters
  // becomes 9. With no known cursor the picture goes to the end.
  const int offset = known >= 0 ? std::min(known, buffer->get_char_count()) : buffer->get_char_count();
  // Left gravity: text typed at the spot meanwhile goes after the picture.
  Glib::RefPtr<Gtk::TextMark> mark = buffer->create_mark(buffer->get_iter_at_offset(offset), true);
  GtkWindow* parent = nullptr;
  if (auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel())) parent = top->gobj();
  auto pick = files::pickImageFile(parent);
  std::vector<files::PickedFile> picked = co_await std::move(pick);
  if (picked.empty() || !*target.alive) {
    dropEditorMark(buffer, mark);
    co_return;
  }
  const files::PickedFile file = picked.front();
  auto upload = uploadPostImage(std::move(target), mark, file.path, file.size);
  co_await std::move(upload);
}

core::Task<void> uploadPostImage(EditorImageTarget target, Glib::RefPtr<Gtk::TextMark> at,
                                 std::string path, std::int64_t size) {
  Glib::RefPtr<Gtk::TextBuffer> buffer = target.buffer;
  // A file of exactly the limit still passes.
  if (size > kEditorImageMaxBytes) {
    app::showToast("图片不能超过10MB，请重新选择。");
    dropEditorMark(buffer, at);
    co_return;
  }
  // A file that cannot be read (removed since it was picked) gives the empty key.
  auto keying = files::uploadKeyOrEmpty(path);
  const std::string key = co_await std::move(keying);
  if (key.empty() || !*target.alive) {
    if (key.empty()) app::showToast("图片上传失败");
    dropEditorMark(buffer, at);
    co_return;
  }
  target.setUploading(true);
  std::string url;
  try {
    auto upload = files::UploadService::uploadWithToken(path, key);
    const files::PutResult result = co_await std::move(upload);
    url = core::imageUrlForKey(result.key);
  } catch (...) {
    // The failure is logged and not rethrown: url stays empty, and the code below still ends the
    // loading state and the uploading flag.
    core::appLog("文章图片上传失败: " + core::describeError(std::current_exception()));
  }
  app::closeLoading();
  if (!*target.alive) co_return;
  target.setUploading(false);
  if (url.empty() || at->get_deleted()) {
    dropEditorMark(buffer, at);
    co_return;
  }
  const std::string reference = "![](" + url + ")";
  Gtk::TextIter spot = buffer->get_iter_at_mark(at);
  // Inserting invalidates the old iterator; the returned one stands behind the new text. With the
  // mark at 5 and an address of 40 characters, the reference has 45 and the cursor lands at 50.
  spot = buffer->insert(spot, reference);
  buffer->place_cursor(spot);
  if (target.cursor) target.cursor->setOffset(spot.get_offset());
  dropEditorMark(buffer, at);
}

}  // namespace community
