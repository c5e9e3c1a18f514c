/*
 * Shows a sender's picture beside a message and, in a group chat, puts a menu on it whose entries
 * depend on the address book, the group's bots and blockFriends. The constructor settles on one of
 * three shapes: an empty sized box without a chat, a bare picture outside groups, or a group
 * avatar that listens to both lists and redraws through rebuild(). setSender() and setChat() let a
 * recycled row keep the widget. A chosen entry travels by its title to onAvatarMenuSelected(),
 * which mentions the sender, opens a chat or sends a request whose answer ends in
 * showApplyResult().
 */
#include "features/chat/views/message_avatar.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/menus/context_menu_region.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/chat/group_bots.h"
#include "features/chat/views/row_slots.h"
#include "features/contacts/address_book_holders.h"
#include "features/contacts/friend_apply.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/current_chat.h"
#include "ui/avatar/avatar.h"
#include "ui/common/discard.h"

namespace chat {

namespace {

constexpr char kDismissedLog[] = "onDismissed";
constexpr int kApplySuccessCode = 1;

// A book without a value answers false, just like a sender who is not listed.
bool inAddressBook(const contacts::AddressBookHolder& book, const std::string& id) {
  const auto& entries = book.state().value;
  if (!entries) return false;
  return std::any_of(entries->begin(), entries->end(),
                     [&](const proto::AddressBookInfo& entry) { return entry.id() == id; });
}

// Started, not awaited: a failed request shows nothing.
core::Task<void> applyAndShow(std::string chatId, proto::ChatType chatType) {
  // Parameters are held by value because the task runs detached and may outlive the avatar that
  // started it.
  std::string answer;
  try {
    auto call = contacts::sendFriendApply(std::move(chatId), chatType, std::string());
    answer = co_await std::move(call);
  } catch (...) {
    // Caught here because nobody awaits the detached task; the log is the only trace of the
    // failure.
    core::appLog("好友申请失败: " + core::describeError(std::current_exception()));
    co_return;
  }
  showApplyResult(answer);
}

}  // namespace

// The first matching case wins. A bot already in the address book gets "@Ta" and "聊天"; an unlisted
// bot gets "添加机器人" even with blockFriends 1; an unlisted person with blockFriends 1 gets "@Ta"
// alone.
std::vector<std::string> avatarMenuTitles(bool isGroupBot, bool inAddressBook, int blockFriends) {
  std::vector<std::string> titles{kMentionItem};
  if (inAddressBook) {
    titles.push_back(kChatItem);
  } else if (isGroupBot) {
    titles.push_back(kAddBotItem);
  } else if (blockFriends == 0) {
    titles.push_back(kAddFriendItem);
  }
  return titles;
}

MessageAvatar::MessageAvatar(core::Container& container, const AvatarChat* chat,
                             AvatarSender sender, int size)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      container_(container),
      sender_(std::move(sender)),
      size_(size) {
  get_style_context()->add_class("message-avatar");
  set_valign(Gtk::ALIGN_START);
  // chat_ keeps its default CT_UNKNOWN here, which is how setChat() later knows to refuse this
  // widget.
  if (!chat) {
    set_size_request(size_, size_);
    return;
  }
  chat_ = *chat;
  // Outside groups nothing is subscribed and region_ stays null, so setSender() has no menu to
  // update.
  if (chat_.chatType != proto::CT_GROUP) {
    picture_ = ui::buildAvatar(sender_.avatarUrl, size_);
    pack_start(*picture_, Gtk::PACK_SHRINK);
    return;
  }
  auto book = container_.get(contacts::addressBookProvider);
  auto bots = container_.get(groupBotsProvider, chat_.chatId);
  // Listening starts before loading, so no change made by the load can slip past rebuild().
  bookSub_ = book->listen([this](const auto&) { rebuild(); });
  botsSub_ = bots->listen([this](const auto&) { rebuild(); });
  // Both load on first use; later reads take the held value.
  if (book->state().phase == core::AsyncPhase::notRead) book->future().detach();
  if (bots->state().phase == core::AsyncPhase::notRead) bots->future().detach();
  // Called directly as well, since lists that are already loaded may send no further change.
  rebuild();
}

MessageAvatar::~MessageAvatar() = default;

void MessageAvatar::setSender(AvatarSender sender) {
  // Compared before the move below overwrites the old address; an unchanged picture is left alone.
  const bool samePicture = sender.avatarUrl == sender_.avatarUrl;
  sender_ = std::move(sender);
  // In a group picture_ is null until the address book has a value; rebuild() then uses the
  // address stored here.
  if (picture_ && !samePicture) ui::updateAvatar(*picture_, sender_.avatarUrl, size_);
  if (region_) setMenu(menuTitles());
}

bool MessageAvatar::setChat(const AvatarChat& chat) {
  // Without the first test, two CT_UNKNOWN chats would compare equal and an avatar made without a
  // chat would be accepted.
  if (chat_.chatType == proto::CT_UNKNOWN || chat.chatType != chat_.chatType) return false;
  const bool sameGroup = chat.chatId == chat_.chatId;
  chat_ = chat;
  if (chat_.chatType != proto::CT_GROUP) return true;
  // Only the bots belong to one group, so only their subscription is replaced; the address book's
  // serves any chat.
  if (!sameGroup) {
    auto bots = container_.get(groupBotsProvider, chat_.chatId);
    botsSub_ = bots->listen([this](const auto&) { rebuild(); });
    if (bots->state().phase == core::AsyncPhase::notRead) bots->future().detach();
  }
  // Needed for the same group too: a new blockFriends value can add or remove "添加好友".
  rebuild();
  return true;
}

// Reads the lists, sender_ and chat_ afresh, so callers must store a new sender or chat before
// asking.
std::vector<std::string> MessageAvatar::menuTitles() const {
  auto book = container_.get(contacts::addressBookProvider);
  auto bots = container_.get(groupBotsProvider, chat_.chatId);
  return avatarMenuTitles(isLoadedGroupBot(*bots, sender_.senderId),
                          inAddressBook(*book, sender_.senderId), chat_.blockFriends);
}

// Needs region_ to be set. Titles equal to those shown, in the same order, leave the region's
// items untouched.
void MessageAvatar::setMenu(const std::vector<std::string>& titles) {
  std::vector<std::string> shown;
  for (const auto& item : region_->items()) shown.push_back(item.label());
  if (shown == titles) return;
  std::vector<app::ContextMenuItem> items;
  for (const std::string& title : titles) items.push_back(app::ContextMenuItem::entry(title));
  region_->setItems(std::move(items));
}

// Runs on each change of either list. With a region and a book value only the menu is refreshed;
// without either there is nothing to do; otherwise the content is taken down and, if the book has
// a value, built anew.
void MessageAvatar::rebuild() {
  const bool haveBook = container_.get(contacts::addressBookProvider)->state().value.has_value();
  if (region_ && haveBook) {
    setMenu(menuTitles());  // the picture stays; only what the menu offers changes
    return;
  }
  if (!haveBook && !region_) return;
  ui::discardChildren(*this);
  // Both pointers referred to the children just discarded, so they are cleared before anything can
  // use them.
  picture_ = nullptr;
  region_ = nullptr;
  if (!haveBook) return;  // the place stays empty until the address book has a value

  picture_ = ui::buildAvatar(sender_.avatarUrl, size_);
  region_ = Gtk::make_managed<app::ContextMenuRegion>();
  region_->set_visible_window(false);  // it only listens for the click
  region_->add(*picture_);
  setMenu(menuTitles());
  // Reads chat_ and sender_ when an entry is chosen, so a recycled row needs no new handler.
  region_->onItemSelected = [this](const app::ContextMenuItem& item) {
    onAvatarMenuSelected(container_, chat_, sender_, item.label());
  };
  region_->onDismissed = [] { core::appLog(kDismissedLog); };
  pack_start(*region_, Gtk::PACK_SHRINK);
  // The content may arrive long after the row itself was shown, so it has to be shown here.
  show_all();
}

Gtk::Widget* buildMessageAvatar(core::Container& container, const AvatarChat* chat,
                                const AvatarSender& sender, int size) {
  return Gtk::make_managed<MessageAvatar>(container, chat, sender, size);
}

// Titles are compared as text, so they must be the same constants avatarMenuTitles() offers; any
// other title does nothing.
void onAvatarMenuSelected(core::Container& container, const AvatarChat& chat,
                          const AvatarSender& sender, const std::string& title) {
  if (title == kMentionItem) {
    // The slot may be empty, in which case the mention is dropped.
    if (auto& mention = rowSlots().mentionInComposer) {
      mention(container, chat.chatId, "@" + sender.shownName, sender.senderId);
    }
  } else if (title == kChatItem) {
    // Another chat opens: nothing chosen in this one's composer goes along.
    if (auto& reset = conversations::chatSlots().resetComposerPopups) reset(container);
    container.get(conversations::currentChatProvider)->openChatById(sender.senderId).detach();
  } else if (title == kAddFriendItem) {
    applyAndShow(sender.senderId, proto::CT_P2P).detach();
  } else if (title == kAddBotItem) {
    applyAndShow(sender.senderId, proto::CT_BOT).detach();
  }
}

void showApplyResult(const std::string& responseText) {
  const nlohmann::json envelope = core::parseJson(responseText);
  if (!envelope.is_object()) return;
  const auto code = envelope.find("code");
  // The integer test comes before get(), which would throw on a text code. A code of "1" or 1.0
  // therefore falls through to msg.
  if (code != envelope.end() && code->is_number_integer() &&
      code->get<std::int64_t>() == kApplySuccessCode) {
    app::showToast(kApplySentToast);
    return;
  }
  const auto msg = envelope.find("msg");
  // An empty msg shows no toast: {"code":7,"msg":""} passes silently.
  if (msg != envelope.end() && msg->is_string() && !msg->get<std::string>().empty()) {
    app::showToast(msg->get<std::string>());
  }
}

}  // namespace chat
