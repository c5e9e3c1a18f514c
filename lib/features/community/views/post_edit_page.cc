/*
 * Builds the page for changing a published post and keeps its widgets in step with a shared state
 * object. The constructor loads the state first, fills the title and content from it, and only
 * then attaches what follows the user's edits. The buttons call into the state or the preview,
 * while a tab click goes through showType(), which picks the visible area. Image work runs
 * detached and shares the alive_ flag, which the destructor lowers.
 */
#include "features/community/views/post_edit_page.h"

#include <utility>

#include "features/community/views/editor_image.h"
#include "features/community/views/editor_parts.h"
#include "features/community/views/editor_text_mirror.h"

namespace community {

PostEditPage::PostEditPage(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state_(std::make_shared<PostEditState>(container)) {
  ensureEditorCss();
  get_style_context()->add_class("post-editor");
  state_->loadEditArguments();

  auto* previewButton = editorBarButton("预览", "grey", [this] {
    showPostPreview(*this, state_->title, state_->content,
                    state_->contentTypeLabel == kMarkdownLabel);
  });
  save_ = editorBarButton("保存", "accent", [this] { state_->submitPostEdit().detach(); });
  auto* close = editorBarButton("关闭", "", [this] { state_->closeEditPage(); });
  pack_start(*editorAppBar("编辑文章", {previewButton, save_, close}), false, false);

  decorateEditorEntry(title_, "文章标题", true);
  title_.get_accessible()->set_name("文章标题");
  title_.set_text(state_->title);
  title_.signal_changed().connect([this] { state_->title = title_.get_text(); });
  content_ = Gtk::make_managed<EditorContentField>();
  // The buffer is filled before mirror_ exists, so the loaded text goes in with no mirror
  // attached.
  cursor_ = std::make_unique<EditorCursor>(content_->buffer());
  cursor_->setText(state_->content);
  mirror_ = std::make_unique<EditorTextMirror>(content_->buffer(), state_->content);
  toolbar_ = Gtk::make_managed<EditorToolbar>(content_->buffer(), [this] { insertImage(); });
  tabs_ = Gtk::make_managed<ContentTypeTabs>([this](const std::string& label) {
    state_->contentTypeLabel = label;
    showType();
  });
  tabs_->set_margin_start(12);
  auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // Its type decides whether it shows, not the window's show_all.
  content_->show_all();
  // Must follow the show_all() above: once this is set, show_all() skips the widget and its
  // children would stay hidden.
  content_->set_no_show_all(true);
  stack->pack_start(*content_, true, true);
  richArea_.set_no_show_all(true);
  stack->pack_start(richArea_, true, true);
  auto* area = editorArea(title_, *stack, *toolbar_);
  pack_start(*Gtk::make_managed<EditorLayout>(*tabs_, *area, *buildWritingTips()), true, true);
  show_all();
  showType();
}

PostEditPage::~PostEditPage() {
  *alive_ = false;
  state_->dispose();
}

// Exactly one of content_ and richArea_ is visible afterwards; the hint and toolbar are updated
// even while the field is hidden.
void PostEditPage::showType() {
  const std::string& label = state_->contentTypeLabel;
  const bool rich = label == kRichTextLabel;
  tabs_->setCurrent(label);
  content_->set_visible(!rich);
  richArea_.set_visible(rich);
  content_->setHint(contentHintOf(label));
  toolbar_->setMarkdown(label == kMarkdownLabel);
}

void PostEditPage::insertImage() {
  if (state_->isUploadingImage) return;
  EditorImageTarget target;
  target.buffer = content_->buffer();
  target.cursor = cursor_.get();
  // setUploading below holds a bare `this`, so it must not be called once this flag is false.
  target.alive = alive_;
  target.setUploading = [this](bool on) {
    state_->isUploadingImage = on;
    toolbar_->setUploading(on);
  };
  insertEditorImage(*this, std::move(target)).detach();
}

}  // namespace community
