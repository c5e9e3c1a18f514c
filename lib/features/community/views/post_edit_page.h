// PostEditPage: the cover postEdit, where the author changes a published post: its title,
// content and type (a rich-text post shows an empty area until another type is chosen).
// 保存 sends it and opens the post again; 关闭 leaves without a question. Its state is
// PostEditState.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <memory>

#include "features/community/post_edit_state.h"

namespace core {
class Container;
}

namespace community {

class ContentTypeTabs;
class EditorContentField;
class EditorCursor;
class EditorTextMirror;
class EditorToolbar;

class PostEditPage : public Gtk::Box {
 public:
  explicit PostEditPage(core::Container& container);
  ~PostEditPage() override;

  PostEditState& state() { return *state_; }
  Gtk::Entry& titleField() { return title_; }
  EditorContentField& contentField() { return *content_; }
  // The empty area that stands for a rich-text content.
  Gtk::Widget& richTextArea() { return richArea_; }
  EditorToolbar& toolbar() { return *toolbar_; }
  ContentTypeTabs& typeTabs() { return *tabs_; }
  EditorCursor& cursor() { return *cursor_; }
  Gtk::Button& saveButton() { return *save_; }

  void insertImage();

 private:
  void showType();

  std::shared_ptr<PostEditState> state_;
  Gtk::Entry title_;
  EditorContentField* content_ = nullptr;
  Gtk::Box richArea_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<EditorCursor> cursor_;
  std::unique_ptr<EditorTextMirror> mirror_;
  EditorToolbar* toolbar_ = nullptr;
  ContentTypeTabs* tabs_ = nullptr;
  Gtk::Button* save_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace community
