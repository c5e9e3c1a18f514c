/*
 * Builds the page for writing a new post and keeps it in step with a shared state object. Typing
 * flows from the widgets into the state; texts that the state loads come back through onChange(),
 * which refills the fields. showType() and showBusy() redraw the type and progress parts from the
 * state's current values, so they can be called at any time after construction. Closing asks the
 * state first, and may lead to a draft prompt that works on the state alone.
 */
#include "features/community/views/post_editor_page.h"

#include <gtkmm/label.h>

#include <utility>

#include "core/state/container.h"
#include "features/community/views/detail_parts.h"
#include "features/community/views/editor_image.h"
#include "features/community/views/editor_parts.h"
#include "features/community/views/editor_text_mirror.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/dialogs/dialog_host.h"

namespace community {

namespace {

constexpr char kEditorCoinIcon[] = "images/common/coin_on_small.svg";
constexpr int kEditorCoinSize = 16;

// Returns a managed widget, so the container it is packed into owns it.
Gtk::Widget* editorCostNote() {
  auto* note = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  note->pack_start(*assetPicture(kEditorCoinIcon, kEditorCoinSize), false, false);
  auto* text = Gtk::make_managed<Gtk::Label>("发布消耗 1 金币");
  text->get_style_context()->add_class("post-editor-cost");
  note->pack_start(*text, false, false);
  note->set_tooltip_text("该板块每发布一篇文章消耗 1 个金币");
  note->set_valign(Gtk::ALIGN_CENTER);
  return note;
}

}  // namespace

PostEditorPage::PostEditorPage(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      state_(std::make_shared<PostEditorState>(container)) {
  ensureEditorCss();
  get_style_context()->add_class("post-editor");
  state_->loadEditorArguments();

  auto* previewButton = editorBarButton("预览", "grey", [this] { preview(); });
  draft_ = editorBarButton("保存草稿", "", [this] { state_->savePostDraft().detach(); });
  publish_ = editorBarButton("发布", "accent", [this] { state_->publishPost().detach(); });
  auto* close = editorBarButton("关闭", "", [this] { requestCloseEditor(); });
  std::vector<Gtk::Widget*> actions{previewButton, draft_};
  // Decided once, while the bar is built: with needCoin 1 the bar gets five entries, the note
  // sitting just before 发布; with another value it gets four and costNote_ stays null.
  if (state_->needCoin == 1) {
    costNote_ = editorCostNote();
    actions.push_back(costNote_);
  }
  actions.push_back(publish_);
  actions.push_back(close);
  pack_start(*editorAppBar("发布文章", actions), false, false);

  decorateEditorEntry(title_, "文章标题", true);
  title_.get_accessible()->set_name("文章标题");
  title_.signal_changed().connect([this] { state_->title = title_.get_text(); });
  content_ = Gtk::make_managed<EditorContentField>();
  cursor_ = std::make_unique<EditorCursor>(content_->buffer());
  // The callback lets the mirror ask whether the buffer is being filled by onChange() rather than
  // by the user.
  mirror_ = std::make_unique<EditorTextMirror>(content_->buffer(), state_->content,
                                                [this] { return filling_; });
  toolbar_ = Gtk::make_managed<EditorToolbar>(content_->buffer(), [this] { insertImage(); });
  tabs_ = Gtk::make_managed<ContentTypeTabs>([this](const std::string& label) {
    state_->contentTypeLabel = label;
    showType();
  });
  tabs_->set_margin_start(12);
  auto* area = editorArea(title_, *content_, *toolbar_);
  layout_ = Gtk::make_managed<EditorLayout>(*tabs_, *area, *buildWritingTips());
  pack_start(*layout_, true, true);
  show_all();
  // Both calls need the tabs, toolbar and buttons made above, and give them their first look from
  // the state.
  showType();
  showBusy();
  // Connected last because the handler touches nearly every widget built above.
  state_->onChange = [this](PostEditorState::Change change) { onChange(change); };
}

// The flag goes down before dispose(). The state is shared, so an open draft prompt can keep it
// alive after the page is gone.
PostEditorPage::~PostEditorPage() {
  *alive_ = false;
  state_->dispose();
}

// A texts change refills the fields and the type; every change, whatever its kind, refreshes the
// busy labels.
void PostEditorPage::onChange(PostEditorState::Change change) {
  if (change == PostEditorState::Change::texts) {
    // This may fire the title's changed handler, which ends up writing the same title back, so no
    // guard is needed here.
    title_.set_text(state_->title);
    // Raised only around the fill, so mirror_ can tell loaded text from typing. Leaving it raised
    // would make later typing look like loading.
    filling_ = true;
    cursor_->setText(state_->content);
    filling_ = false;
    showType();
  }
  showBusy();
}

void PostEditorPage::showType() {
  const std::string& label = state_->contentTypeLabel;
  tabs_->setCurrent(label);
  content_->setHint(contentHintOf(label));
  toolbar_->setMarkdown(label == kMarkdownLabel);
}

// Sets all three parts from the flags rather than toggling them, so repeated calls do no harm and
// a finished task restores the plain labels.
void PostEditorPage::showBusy() {
  draft_->set_label(state_->isSavingDraft ? "保存中..." : "保存草稿");
  publish_->set_label(state_->isPublishing ? "发布中..." : "发布");
  toolbar_->setUploading(state_->isUploadingImage);
}

void PostEditorPage::preview() {
  showPostPreview(*this, state_->title, state_->content, state_->contentTypeLabel == kMarkdownLabel);
}

// Only askDraft opens the prompt; with any other step the state closes without a question.
void PostEditorPage::requestCloseEditor() {
  if (state_->closeStep() == EditorCloseStep::askDraft) {
    showDraftPrompt();
  } else {
    state_->closeWithoutPrompt();
  }
}

// The buttons capture the state and not the page, so their work does not depend on this widget
// still existing.
void PostEditorPage::showDraftPrompt() {
  std::shared_ptr<PostEditorState> state = state_;
  ui::pushAppDialog(
      *this,
      [state](ui::DialogRoute& route) -> Gtk::Widget* {
        // Held weakly so that the buttons inside the dialog do not keep its own route alive; if
        // the route is already gone, closePrompt does nothing.
        std::weak_ptr<ui::DialogRoute> weak = route.shared_from_this();
        auto closePrompt = [weak] {
          if (auto r = weak.lock()) r->pop();
        };
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
        column->pack_start(*Gtk::make_managed<ui::AppDialogHeader>("document-save-symbolic",
                                                                   "保存草稿", std::nullopt),
                           false, false);
        column->pack_start(
            *Gtk::make_managed<ui::AppDialogBody>("当前有未保存的草稿，是否保存？", nullptr),
            false, false);
        // Both choices hand closePrompt to the state, so the state's task and not the click itself
        // decides when the dialog goes away.
        auto* discard = ui::buildDialogButton(
            [state, closePrompt] { state->discardFromPrompt(closePrompt).detach(); }, "不保存");
        auto* save = ui::buildDialogButton(
            [state, closePrompt] { state->saveFromPrompt(closePrompt).detach(); }, "保存", true);
        column->pack_start(*Gtk::make_managed<ui::AppDialogButtonRow>(
                               std::vector<Gtk::Widget*>{discard, save}),
                           false, false);
        column->show_all();
        return column;
      },
      ui::AppDialogSize::sm, true, {});
}

void PostEditorPage::insertImage() {
  // One upload at a time: setUploading below raises this flag, and further requests are dropped
  // until it falls.
  if (state_->isUploadingImage) return;
  EditorImageTarget target;
  target.buffer = content_->buffer();
  target.cursor = cursor_.get();
  target.alive = alive_;
  std::weak_ptr<PostEditorState> weak = state_;
  // Does nothing once the state is gone, but showBusy() also needs the page, so the callback must
  // not run after alive_ turns false.
  target.setUploading = [this, weak](bool on) {
    auto state = weak.lock();
    if (!state) return;
    state->isUploadingImage = on;
    showBusy();
  };
  insertEditorImage(*this, std::move(target)).detach();
}

}  // namespace community
