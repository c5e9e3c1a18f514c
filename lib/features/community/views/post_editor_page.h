// PostEditorPage: the cover postCreate, where a new post (or a continued draft) is written,
// previewed, saved as a draft and published. The app bar (预览, 保存草稿, the cost note of a
// board that charges a coin, 发布, 关闭), the type tabs, the title and content fields with
// their hints, the toolbar and the writing tips. 关闭 leaves at once or asks about the
// draft (保存草稿 dialog). Its state is PostEditorState.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <memory>

#include "features/community/post_editor_state.h"

namespace core {
class Container;
}

namespace community {

class ContentTypeTabs;
class EditorContentField;
class EditorCursor;
class EditorLayout;
class EditorTextMirror;
class EditorToolbar;

class PostEditorPage : public Gtk::Box {
 public:
  explicit PostEditorPage(core::Container& container);
  ~PostEditorPage() override;

  PostEditorState& state() { return *state_; }
  Gtk::Entry& titleField() { return title_; }
  EditorContentField& contentField() { return *content_; }
  EditorToolbar& toolbar() { return *toolbar_; }
  ContentTypeTabs& typeTabs() { return *tabs_; }
  EditorLayout& layout() { return *layout_; }
  EditorCursor& cursor() { return *cursor_; }
  Gtk::Button& publishButton() { return *publish_; }
  Gtk::Button& draftButton() { return *draft_; }
  // Null unless the board charges a coin.
  Gtk::Widget* costNote() { return costNote_; }

  void requestCloseEditor();
  void showDraftPrompt();
  void insertImage();
  void preview();

 private:
  void onChange(PostEditorState::Change change);
  void showType();
  void showBusy();

  std::shared_ptr<PostEditorState> state_;
  Gtk::Entry title_;
  EditorContentField* content_ = nullptr;
  std::unique_ptr<EditorCursor> cursor_;
  std::unique_ptr<EditorTextMirror> mirror_;
  EditorToolbar* toolbar_ = nullptr;
  ContentTypeTabs* tabs_ = nullptr;
  EditorLayout* layout_ = nullptr;
  Gtk::Button* publish_ = nullptr;
  Gtk::Button* draft_ = nullptr;
  Gtk::Widget* costNote_ = nullptr;
  bool filling_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace community
