// The pieces both post editors share: the two type tabs, the borderless field hints, the
// content field with its hint, the bottom toolbar (插入图片 in Markdown mode, the live
// " 字" count), the body layout with the writing tips beside it from 1100 pixels, and the
// preview dialog. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/textview.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "features/community/views/editor_word_counter.h"
#include "ui/common/animation.h"

namespace community {

inline constexpr int kEditorTipsMinWidth = 1100;
inline constexpr int kEditorTipsWidth = 230;
inline constexpr int kEditorMaxWidth = 1180;

void ensureEditorCss();

// The writing tips, a Markdown text whose two links are settings.
std::string writingTipsMarkdown();
// The tips drawn as help text; a tapped link goes to the link opener.
Gtk::Widget* buildWritingTips();

// editorInputDecoration on a title field: no frame, a grey hint, 28 points weight 600
// (`large`) or 15 points weight 400.
void decorateEditorEntry(Gtk::Entry& entry, const std::string& hint, bool large);

// "纯文本" then "Markdown"; the current one bold with a 2-pixel underline that fades in over
// 160 ms, the other grey. A label that is neither (富文本) selects none.
class ContentTypeTabs : public Gtk::Box {
 public:
  explicit ContentTypeTabs(std::function<void(const std::string&)> onSelect);
  void setCurrent(const std::string& label);
  Gtk::Button& tab(const std::string& label);
  // The underline's opacity of a tab now (0..1).
  double underline(const std::string& label) const;

 private:
  struct Tab;
  std::unique_ptr<Tab> plain_;
  std::unique_ptr<Tab> markdown_;
  std::function<void(const std::string&)> onSelect_;
  std::string current_;

 public:
  ~ContentTypeTabs() override;
};

// The multi-line content field with its grey hint over it while it is empty.
class EditorContentField : public Gtk::Overlay {
 public:
  EditorContentField();
  Gtk::TextView& view() { return view_; }
  Glib::RefPtr<Gtk::TextBuffer> buffer() { return view_.get_buffer(); }
  void setHint(const std::string& hint);
  Gtk::Label& hint() { return hint_; }

 private:
  Gtk::ScrolledWindow scroller_;
  Gtk::TextView view_;
  Gtk::Label hint_;
};

// The 48-pixel bar under the content: 插入图片 (Markdown only; "上传中…" with a spinner and
// no action while uploading) and, at the right, the count of the buffer's text.
class EditorToolbar : public Gtk::Box {
 public:
  EditorToolbar(Glib::RefPtr<Gtk::TextBuffer> buffer, std::function<void()> onInsertImage);
  void setMarkdown(bool markdown);
  void setUploading(bool uploading);
  // Null while the type is not Markdown.
  Gtk::Button* insertButton() { return markdown_ ? &insert_ : nullptr; }
  Gtk::Label& wordCountLabel() { return count_; }

 private:
  void showCount();

  Glib::RefPtr<Gtk::TextBuffer> buffer_;
  std::function<void()> onInsertImage_;
  Gtk::Button insert_;
  Gtk::Box insertRow_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Spinner spinner_;
  Gtk::Label insertText_{"插入图片"};
  Gtk::Label count_;
  std::unique_ptr<EditorWordCounter> counter_;
  bool markdown_ = false;
  bool uploading_ = false;
};

// The body: a divider, then the type row over the editor area, centred and at most 1180
// wide, and the tips panel at the right while the width is 1100 or more.
class EditorLayout : public Gtk::Box {
 public:
  EditorLayout(Gtk::Widget& typeRow, Gtk::Widget& editorArea, Gtk::Widget& tips);
  bool tipsShown() const { return side_.get_visible(); }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void apply(int width);

  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box side_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ScrolledWindow sideScroller_;
  int appliedWidth_ = -1;
  int pendingWidth_ = -1;
  bool queued_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~EditorLayout() override { *alive_ = false; }
};

// The app bar's buttons: "grey" (预览), "accent" (发布, 保存) or plain.
Gtk::Button* editorBarButton(const std::string& label, const char* kind,
                             std::function<void()> onTap);

// The app bar: the heading at the left, `actions` at the right in order.
Gtk::Widget* editorAppBar(const std::string& heading, const std::vector<Gtk::Widget*>& actions);
// The editor area: the title field, the content (filling the height), the toolbar.
Gtk::Widget* editorArea(Gtk::Entry& title, Gtk::Widget& content, Gtk::Widget& toolbar);
// The content hint of a type.
std::string contentHintOf(const std::string& label);

// PostPreview: 900 wide, 85 per cent of the window's height; the title on one line per
// line break (a space for each), then the content as Markdown or as linkified text.
void showPostPreview(Gtk::Widget& context, const std::string& title, const std::string& content,
                     bool isMarkdown);

}  // namespace community
