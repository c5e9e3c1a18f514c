/*
 * Lays out the open chat's toolbar and carries out its taps. toolbarButtonsFor turns the chat's
 * send permissions into flags, toolbarLayout turns the flags into an ordered list of labels, and
 * rebuild turns the list into widgets; the label then serves as key for the icon, for button() and
 * for the action in tap. rebuild runs when the open chat or its info changes and throws the old
 * widgets away, so the expression popover, which hangs on one of them, is closed first. A non-null
 * popover_ marks that panel as open.
 */
#include "features/composer/views/composer_toolbar.h"

#include <glibmm/main.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>

#include "features/chat/call_slots.h"
#include "features/chat/chat_history_slot.h"
#include "features/chat/chat_info.h"
#include "features/composer/composer_input_actions.h"
#include "features/composer/message_sender.h"
#include "features/composer/toolbar_pickers.h"
#include "features/composer/views/expression_panel.h"
#include "features/conversations/current_chat.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/controls/composer_toolbar_button.h"

namespace composer {

namespace {

constexpr int kToolbarSeparatorHeight = 16;
constexpr int kToolbarSideGap = 8;
constexpr int kToolbarButtonGap = 2;

struct ToolbarButtonIcon {
  const char* label;
  const char* icon;
};

// One entry for each label that toolbarLayout can put out apart from the separator, which rebuild
// handles before it asks for an icon.
constexpr ToolbarButtonIcon kToolbarButtonIcons[] = {
    {kToolbarExpression, "images/phosphor/smiley.svg"},
    {kToolbarImage, "images/phosphor/image.svg"},
    {kToolbarVideo, "images/phosphor/video.svg"},
    {kToolbarFile, "images/phosphor/folder.svg"},
    {kToolbarVoiceCall, "images/phosphor/phone.svg"},
    {kToolbarGroupVoiceCall, "images/phosphor/phone-call.svg"},
    {kToolbarVideoCall, "images/phosphor/video-camera.svg"},
    {kToolbarHistory, "images/phosphor/clock-counter-clockwise.svg"},
    {kToolbarMarkdown, "images/phosphor/markdown-logo.svg"},
};

const char* toolbarIconOf(const std::string& label) {
  for (const auto& entry : kToolbarButtonIcons) {
    if (label == entry.label) return entry.icon;
  }
  return "";
}

void ensureToolbarCss() {
  ui::ensureKitCss("composer-toolbar", [](const ui::AppPalette&) {
    return std::string(
        ".composer-toolbar-separator { background-color: @border; min-width: 1px; }\n"
        ".expression-popover { padding: 0; }\n");
  });
}

bool markdownMode(core::Container& c) {
  return c.get(composerContentTypeProvider)->get() == proto::CONTENT_TYPE_MARKDOWN;
}

}  // namespace

ToolbarButtons toolbarButtonsFor(core::Container& container, const std::string& chatId,
                                 proto::ChatType chatType) {
  const auto allowed = [&](proto::ContentType type) {
    return canSendContentType(container, chatId, type);
  };
  ToolbarButtons b;
  b.expression = allowed(proto::CONTENT_TYPE_EXPRESSION);
  b.image = allowed(proto::CONTENT_TYPE_IMAGE);
  b.video = allowed(proto::CONTENT_TYPE_VIDEO);
  b.file = allowed(proto::CONTENT_TYPE_FILE);
  // One permission serves both voice buttons, and the chat type picks one: with live audio
  // allowed, a group gets groupVoiceCall and a P2P chat voiceCall. Video calls are limited to P2P
  // chats.
  const bool audio = allowed(proto::CONTENT_TYPE_LIVE_AUDIO);
  b.voiceCall = audio && chatType == proto::CT_P2P;
  b.groupVoiceCall = audio && chatType == proto::CT_GROUP;
  b.videoCall = allowed(proto::CONTENT_TYPE_LIVE_VIDEO) && chatType == proto::CT_P2P;
  b.markdown = allowed(proto::CONTENT_TYPE_MARKDOWN);
  return b;
}

// Expression, image, voice call and markdown give: expression, separator, image, separator, voice
// call, separator, history, separator, markdown. History needs no permission.
std::vector<std::string> toolbarLayout(const ToolbarButtons& shown) {
  std::vector<std::string> row;
  const bool media = shown.image || shown.video || shown.file;
  const bool calls = shown.voiceCall || shown.groupVoiceCall || shown.videoCall;
  if (shown.expression) row.push_back(kToolbarExpression);
  if (shown.expression && media) row.push_back(kToolbarSeparator);
  if (shown.image) row.push_back(kToolbarImage);
  if (shown.video) row.push_back(kToolbarVideo);
  if (shown.file) row.push_back(kToolbarFile);
  if (media && calls) row.push_back(kToolbarSeparator);
  if (shown.voiceCall) row.push_back(kToolbarVoiceCall);
  if (shown.groupVoiceCall) row.push_back(kToolbarGroupVoiceCall);
  if (shown.videoCall) row.push_back(kToolbarVideoCall);
  if (calls) row.push_back(kToolbarSeparator);
  row.push_back(kToolbarHistory);
  row.push_back(kToolbarSeparator);
  if (shown.markdown) row.push_back(kToolbarMarkdown);
  return row;
}

ComposerToolbar::ComposerToolbar(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kToolbarButtonGap), container_(container) {
  ensureToolbarCss();
  get_style_context()->add_class("composer-toolbar");
  set_size_request(-1, kToolbarHeight);
  set_margin_start(kToolbarSideGap);
  set_margin_end(kToolbarSideGap);
  chatSub_ =
      container_.get(conversations::currentChatProvider)->listen([this](auto&) { bindChat(); });
  // Restyles the one button instead of rebuilding the row, which would close an open expression
  // panel. The button is missing when markdown may not be sent.
  modeSub_ = container_.get(composerContentTypeProvider)->listen([this](auto&) {
    if (auto* markdown = button(kToolbarMarkdown)) markdown->setActive(markdownMode(container_));
  });
  bindChat();
}

// The popover's closed handler calls into this toolbar, so it is disconnected while the members
// still exist.
ComposerToolbar::~ComposerToolbar() { closeExpressionPanel(); }

void ComposerToolbar::bindChat() {
  const auto chat = conversations::currentChat(container_);
  const std::string chatId = chat ? chat->chatId : std::string();
  if (chatId != chatId_) {
    chatId_ = chatId;
    // The old chat's info must stop driving rebuild, also when no chat follows.
    infoSub_ = {};
    if (!chatId_.empty()) {
      infoSub_ =
          container_.get(chat::chatInfoProvider, chatId_)->listen([this](auto&) { rebuild(); });
    }
  }
  // Also for an unchanged id, since other fields of the chat's row, such as its type, feed the
  // layout.
  rebuild();
}

void ComposerToolbar::rebuild() {
  // Has to come before the widgets go: closing looks up the expression button in buttons_ and
  // calls it, and the popover is anchored to it.
  closeExpressionPanel();
  ui::discardChildren(*this);
  buttons_.clear();
  elements_.clear();
  const auto chat = conversations::currentChat(container_);
  if (!chat || chatId_.empty()) return;
  elements_ = toolbarLayout(toolbarButtonsFor(container_, chat->chatId, chat->chatType));
  for (const std::string& element : elements_) {
    if (element == kToolbarSeparator) {
      auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
      line->get_style_context()->add_class("composer-toolbar-separator");
      line->set_size_request(1, kToolbarSeparatorHeight);
      line->set_valign(Gtk::ALIGN_CENTER);
      line->set_margin_start(4);
      line->set_margin_end(4);
      pack_start(*line, Gtk::PACK_SHRINK);
      continue;
    }
    const bool active = element == kToolbarMarkdown     ? markdownMode(container_)
                        : element == kToolbarExpression ? emojiPanelOpen_
                                                        : false;
    // The label is captured by copy, as the next rebuild clears elements_.
    auto* b = Gtk::make_managed<ui::ComposerToolbarButton>(
        toolbarIconOf(element), [this, element] { tap(element); }, active, element);
    b->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*b, Gtk::PACK_SHRINK);
    buttons_.emplace_back(element, b);
  }
  show_all();
}

// Null for a label the present row does not show; callers test for it.
ui::ComposerToolbarButton* ComposerToolbar::button(const std::string& label) const {
  for (const auto& [name, b] : buttons_) {
    if (name == label) return b;
  }
  return nullptr;
}

void ComposerToolbar::tap(const std::string& label) {
  const auto chat = conversations::currentChat(container_);
  if (!chat) return;
  if (label == kToolbarMarkdown) {
    // The button is not touched here: the change comes back through modeSub_, which sets its
    // state.
    container_.get(composerContentTypeProvider)
        ->set(markdownMode(container_) ? proto::CONTENT_TYPE_TEXT : proto::CONTENT_TYPE_MARKDOWN);
  } else if (label == kToolbarHistory) {
    chat::openChatHistory(container_, *this, *chat);
  } else if (label == kToolbarVideoCall || label == kToolbarVoiceCall) {
    chat::openCallPage(container_, *this, *chat, {chat->chatId}, label == kToolbarVideoCall);
  } else if (label == kToolbarGroupVoiceCall) {
    chat::startOrJoinVoiceRoom(container_, *this, chat->chatId, chat->chatType, "");
  } else if (label == kToolbarExpression) {
    openExpressionPanel();
  } else if (label == kToolbarImage) {
    // The picker's task runs on by itself after the tap returns; the same goes for video and file.
    pickAndSendImage(container_).detach();
  } else if (label == kToolbarVideo) {
    pickAndSendVideo(container_).detach();
  } else if (label == kToolbarFile) {
    pickAndSendFile(container_).detach();
  }
}

void ComposerToolbar::openExpressionPanel() {
  auto* anchor = button(kToolbarExpression);
  // A second tap while the panel is open changes nothing, and without the button there is nothing
  // to anchor to.
  if (!anchor || popover_) return;
  emojiPanelOpen_ = true;
  anchor->setActive(true);
  popover_ = std::make_shared<Gtk::Popover>(*anchor);
  popover_->get_style_context()->add_class("expression-popover");
  popover_->set_position(Gtk::POS_TOP);
  auto* panel = Gtk::make_managed<ExpressionPanel>(container_, [this] { closeExpressionPanel(); });
  panel->set_size_request(kExpressionPopoverWidth, kExpressionPopoverHeight);
  popover_->add(*panel);
  popoverClosed_ = popover_->signal_closed().connect([this] { onPopoverClosed(); });
  popover_->show_all();
  popover_->popup();
}

// Hiding can emit closed and so run onPopoverClosed already; the direct call covers the case where
// it does not, and finds popover_ null otherwise.
void ComposerToolbar::closeExpressionPanel() {
  if (popover_) popover_->hide();
  onPopoverClosed();
}

void ComposerToolbar::onPopoverClosed() {
  if (!popover_) return;
  popoverClosed_.disconnect();
  // Moving the pointer out marks the panel as closed, while this local and then the idle
  // callback's copy keep the popover alive until the main loop is idle.
  std::shared_ptr<Gtk::Popover> closing = std::move(popover_);
  popover_.reset();
  emojiPanelOpen_ = false;
  if (auto* anchor = button(kToolbarExpression)) anchor->setActive(false);
  // The popover (and the panel in it) goes once the handler that closed it has returned.
  Glib::signal_idle().connect_once([closing] {});
}

}  // namespace composer
