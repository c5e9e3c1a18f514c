/*
 * Runs the edits and button commands of the chat information page against the service and brings
 * the local state in line with the answers. An action reads the chat's record from its notifier,
 * checks type or role where needed, awaits its request, and writes to the record only after
 * acceptance. Edits of a group or bot all pass through editChat, which rebuilds the full request
 * from the record the queue hands it, so two quick edits do not undo each other. The remaining
 * requests are sent directly. installChatInfoActions connects the page's slots to detached runs of
 * these coroutines, so the container must outlive them.
 */
#include "features/chat/chat_info_actions.h"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <exception>
#include <nlohmann/json.hpp>

#include "app/home/home_frame.h"
#include "app/home/home_keys.h"
#include "app/toast/toast.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/config/media_urls.h"
#include "core/log/log.h"
#include "core/proto/common.pb.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/bots/api.h"
#include "features/chat/chat_edit_queue.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_info_api.h"
#include "features/chat/chat_info_panels.h"
#include "features/chat/message_list.h"
#include "features/contacts/address_book_cache.h"
#include "features/contacts/address_book_holders.h"
#include "features/contacts/api.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "features/conversations/sticky_list.h"
#include "features/conversations/views/conversation_actions.h"
#include "features/files/upload_service.h"
#include "ui/dialogs/action_confirm.h"

namespace chat {

namespace {

constexpr int kEnvelopeOk = 1;

// The reference leads into the notifier's state, which the setChatInfo setters change. Use it only
// up to the next suspension, and copy the record when it is needed for longer.
const ChatInfo& recordOf(core::Container& container, const std::string& chatId) {
  return container.get(chatInfoProvider, chatId)->state();
}

void refreshList(core::Container& container) {
  container.get(conversations::conversationListProvider)->refreshConversations();
}

// True for CS_SUCCESS; otherwise the answer's message (or "网络错误") is toasted.
bool headerAccepted(const proto::common::ThinResponse& answer) {
  if (answer.header().code() == proto::CS_SUCCESS) return true;
  const std::string& message = answer.header().message();
  app::showToast(message.empty() ? kInfoNetworkError : message);
  return false;
}

// True for an envelope with code 1; otherwise its msg (or "网络错误") is toasted.
bool envelopeAccepted(const std::string& body) {
  // answerFailure gives the text to toast, or nothing when the envelope is accepted. The body may
  // be "" after a quiet request has failed.
  if (auto failure = conversations::answerFailure(body)) {
    app::showToast(*failure);
    return false;
  }
  return true;
}

// The log keeps the exception's text together with `what`, which names the action; the user sees
// only the general network message.
void requestFailed(const char* what, const std::exception& e) {
  core::appLog(std::string("[chat info] ") + what + ": " + e.what());
  app::showToast(kInfoNetworkError);
}

// Gives -1 when the answer is not an object or has no integer code, so {"code":"1"} with a text
// code counts as refused, because -1 differs from kEnvelopeOk.
int envelopeCode(const std::string& body) {
  const nlohmann::json answer = core::parseJson(body);
  if (!answer.is_object()) return -1;
  auto code = answer.find("code");
  return code != answer.end() && code->is_number_integer() ? code->get<int>() : -1;
}

// Gives "" when there is no text msg, which lets the caller put its own message in place.
std::string envelopeMsg(const std::string& body) {
  const nlohmann::json answer = core::parseJson(body);
  if (!answer.is_object()) return "";
  auto msg = answer.find("msg");
  return msg != answer.end() && msg->is_string() ? msg->get<std::string>() : "";
}

// The values a bot edit sends together. Fill it with botEditOf before changing a field, otherwise
// the defaults would go out for the others.
struct BotEdit {
  std::string nickname;
  std::string introduction;
  std::string avatarUrl;
  std::int32_t isPrivate = 0;
  std::int64_t alwaysAgree = 0;
  std::int64_t groupLimit = 0;
};

// Filled by position: the order must follow BotEdit's members. alwaysAgree and groupLimit have the
// same type, so swapping them would still compile.
BotEdit botEditOf(const ChatInfo& info) {
  return {info.name, info.introduction, info.avatarUrl, info.private_, info.alwaysAgree,
          info.groupLimit};
}

// Takes the edit by value so that its strings stay in this coroutine's frame while the request is
// pending.
core::Task<proto::common::ThinResponse> sendBotEdit(std::string botId, BotEdit edit) {
  auto call = bots::editBot(std::move(botId), edit.nickname, edit.introduction, edit.avatarUrl,
                            edit.isPrivate, edit.alwaysAgree, edit.groupLimit);
  co_return co_await std::move(call);
}

// One edit of a group or bot record through the chat's queue: `change` puts the new value
// into the request built from the latest record, `apply` sets it once accepted. False when
// refused or failed (toasted).
core::Task<bool> editChat(core::Container& container, std::string chatId,
                          std::function<void(GroupEdit&)> changeGroup,
                          std::function<void(BotEdit&)> changeBot, std::function<void()> apply) {
  // `applied` writes to this local through a reference. It lives in the coroutine's frame, so the
  // queue must be done with the edit by the time the await below ends.
  bool accepted = false;
  ChatEdit edit;
  // This lambda is not a coroutine itself: it returns the task that editGroup or sendBotEdit
  // creates with its own copy of the request. Its captures are therefore needed only during the
  // call, not while the request runs.
  edit.send = [chatId, changeGroup, changeBot](const ChatInfo& latest)
      -> core::Task<proto::common::ThinResponse> {
    // Only a group with a group change takes this branch; everything else goes out as a bot edit.
    // That is why the callers test the chat type before they get here.
    if (latest.chatType == proto::CT_GROUP && changeGroup) {
      GroupEdit request = groupEditOf(latest);
      changeGroup(request);
      return editGroup(std::move(request));
    }
    BotEdit request = botEditOf(latest);
    if (changeBot) changeBot(request);
    return sendBotEdit(chatId, std::move(request));
  };
  // Runs with the service's answer. headerAccepted has already toasted a refusal, so `apply`
  // touches the record and the lists only for an accepted edit.
  edit.applied = [&accepted, apply](const proto::common::ThinResponse& answer) {
    accepted = headerAccepted(answer);
    if (accepted && apply) apply();
  };
  try {
    auto queued = queueChatEdit(container, chatId, std::move(edit));
    co_await std::move(queued);
  } catch (const std::exception& e) {
    // Reached when the request or the queue throws. The record keeps its old value because `apply`
    // has not completed.
    requestFailed("edit", e);
    co_return false;
  }
  co_return accepted;
}

// Other chat types have no record that editChat could send, so the name and avatar actions stop
// before any request.
bool editableType(const ChatInfo& info) {
  return info.chatType == proto::CT_GROUP || info.chatType == proto::CT_BOT;
}

void closeDrawer() {
  if (auto* frame = app::homeScaffold()) frame->closeEndDrawer();
}

void clearMessagesOf(core::Container& container, const std::string& chatId) {
  container.get(messageListProvider, chatId)->clearMessages();
}

// Holders are invalidated before the cache is reloaded. A failed reload is only logged, because
// the deletion that led here has already succeeded and should not look like a failure.
core::Task<void> reloadAddressBook(core::Container& container) {
  contacts::invalidateAddressBookHolders(container);
  try {
    auto reload = contacts::reloadAddressBookCache();
    co_await std::move(reload);
  } catch (const std::exception& e) {
    core::appLog(std::string("[chat info] address book reload: ") + e.what());
  }
}

// Null when the top-level widget is not a window; the picker is then opened without a parent.
Gtk::Window* windowOfWidget(Gtk::Widget& widget) {
  return dynamic_cast<Gtk::Window*>(widget.get_toplevel());
}

core::Task<void> pickAndChangeAvatar(core::Container& container, std::string chatId,
                                     Gtk::Window* parent) {
  auto picking = files::pickImageFile(parent ? parent->gobj() : nullptr);
  std::vector<files::PickedFile> picked = co_await std::move(picking);
  // No selection, or a first file without a path, ends without a toast. Of several files only the
  // first is used.
  if (picked.empty() || picked.front().path.empty()) co_return;
  auto change = changeChatAvatar(container, std::move(chatId), picked.front());
  co_await std::move(change);
}

}  // namespace

// Copies the fields edit-group rewrites, so a caller changes one and the others go back as they
// were. A record without a category sends "".
GroupEdit groupEditOf(const ChatInfo& info) {
  GroupEdit edit;
  edit.chatId = info.chatId;
  edit.name = info.name;
  edit.introduction = info.introduction;
  edit.avatarUrl = info.avatarUrl;
  edit.alwaysAgree = info.alwaysAgree;
  edit.readHistory = info.readHistory;
  edit.category = info.category.value_or("");
  edit.categoryId = info.categoryId;
  edit.isPrivate = info.private_;
  edit.hideMember = info.hideMember;
  edit.blockFriends = info.blockFriends;
  return edit;
}

// Each case tests what it needs, sends its request and returns. Switching groupPrivate on, for
// example, requires the owner of a group, queues an edit with isPrivate = 1, and calls
// setChatInfoPrivate with 1 once the service accepts. A failed test returns without a toast, and a
// refusal leaves the record as it was.
core::Task<void> setChatInfoSwitch(core::Container& container, std::string chatId,
                                   ChatInfoSwitch which, bool on) {
  // A copy, so the checks and the request see one state of the record even if the notifier's state
  // changes during an await.
  const ChatInfo info = recordOf(container, chatId);
  const int value = on ? 1 : 0;
  // The `apply` lambdas copy this pointer and run after the answer arrives, so the container has
  // to outlive the queued edit.
  core::Container* c = &container;
  switch (which) {
    case ChatInfoSwitch::groupAlwaysAgree:
    case ChatInfoSwitch::groupReadHistory:
    case ChatInfoSwitch::groupPrivate: {
      // The role is tested again: the page may show a record that has changed since.
      const bool allowed = which == ChatInfoSwitch::groupPrivate ? isChatOwner(info)
                                                                 : isChatOwnerOrAdmin(info);
      // The settings of a group are sent only for a group: another type would fall through to the
      // bot branch of editChat.
      if (!allowed || info.chatType != proto::CT_GROUP) co_return;
      auto edit = editChat(
          container, chatId,
          [which, value](GroupEdit& e) {
            if (which == ChatInfoSwitch::groupAlwaysAgree) e.alwaysAgree = value;
            if (which == ChatInfoSwitch::groupReadHistory) e.readHistory = value;
            if (which == ChatInfoSwitch::groupPrivate) e.isPrivate = value;
          },
          nullptr,
          [c, chatId, which, value] {
            if (which == ChatInfoSwitch::groupAlwaysAgree) setChatInfoAlwaysAgree(*c, chatId, value);
            if (which == ChatInfoSwitch::groupReadHistory) setChatInfoReadHistory(*c, chatId, value);
            if (which == ChatInfoSwitch::groupPrivate) setChatInfoPrivate(*c, chatId, value);
          });
      co_await std::move(edit);
      co_return;
    }
    case ChatInfoSwitch::botAlwaysAgree:
    case ChatInfoSwitch::botGroupLimit:
    case ChatInfoSwitch::botPrivate: {
      if (!isChatOwner(info) || info.chatType != proto::CT_BOT) co_return;
      // The group change is null here; the type test above guarantees that the edit takes the bot
      // branch.
      auto edit = editChat(
          container, chatId, nullptr,
          [which, value](BotEdit& e) {
            if (which == ChatInfoSwitch::botAlwaysAgree) e.alwaysAgree = value;
            if (which == ChatInfoSwitch::botGroupLimit) e.groupLimit = value;
            if (which == ChatInfoSwitch::botPrivate) e.isPrivate = value;
          },
          [c, chatId, which, value] {
            if (which == ChatInfoSwitch::botAlwaysAgree) setChatInfoAlwaysAgree(*c, chatId, value);
            if (which == ChatInfoSwitch::botGroupLimit) setChatInfoGroupLimit(*c, chatId, value);
            if (which == ChatInfoSwitch::botPrivate) setChatInfoPrivate(*c, chatId, value);
          });
      co_await std::move(edit);
      co_return;
    }
    case ChatInfoSwitch::groupRecommend: {
      if (!isChatOwnerOrAdmin(info)) co_return;
      // The request speaks of hiding, the record of recommending, so the values are opposite:
      // switching on sends hide 0 and stores 1, switching off sends hide 1 and stores 0.
      auto call = setGroupRecommend(chatId, on ? 0 : 1);
      const std::string body = co_await std::move(call);
      if (envelopeAccepted(body)) setChatInfoRecommend(container, chatId, value);
      co_return;
    }
    case ChatInfoSwitch::mute: {
      // muteConversation is handed the new value and the container; nothing is written to the
      // record here.
      auto mute = conversations::muteConversation(container, chatId, value);
      co_await std::move(mute);
      co_return;
    }
    case ChatInfoSwitch::pin: {
      // The request follows the record, not the switch's position.
      if (info.isSticky != 0 && info.isSticky != 1) co_return;
      // With isSticky 0 the last argument is true and the chat is pinned; with 1 it is false and
      // the chat is unpinned. Any other value has already returned, since it gives no direction to
      // toggle.
      auto pin = conversations::pinConversation(container, chatId, info.chatType,
                                                info.isSticky == 0);
      co_await std::move(pin);
      co_return;
    }
    case ChatInfoSwitch::blackList: {
      auto call = setBlackList(chatId, value);
      const std::string body = co_await std::move(call);
      // Done before the answer is judged, so the conversation list is refreshed after a refusal or
      // a failed request too. Only the record waits for acceptance.
      refreshList(container);
      if (envelopeAccepted(body)) setChatInfoBlackList(container, chatId, value);
      co_return;
    }
  }
}

// Both a group and a bot change are given, and editChat picks one by the type in the latest
// record. The same name lands in `name` for a group and in `nickname` for a bot.
core::Task<bool> saveChatName(core::Container& container, std::string chatId, std::string name) {
  if (!editableType(recordOf(container, chatId))) co_return false;
  core::Container* c = &container;
  auto edit = editChat(
      container, chatId, [name](GroupEdit& e) { e.name = name; },
      [name](BotEdit& e) { e.nickname = name; },
      [c, chatId, name] {
        // The record and the conversation list hold the name separately, so both are set; without
        // the last call the list would depend on the refresh alone.
        refreshList(*c);
        setChatInfoName(*c, chatId, name);
        c->get(conversations::conversationListProvider)->renameConversation(chatId, name);
      });
  co_return co_await std::move(edit);
}

// Works in three stages: compute the upload key, upload the file, then edit the record with the
// resulting address. A failure in the first two toasts and returns before the edit is queued, so
// the old avatar stays in place.
core::Task<void> changeChatAvatar(core::Container& container, std::string chatId,
                                  files::PickedFile picked) {
  if (!editableType(recordOf(container, chatId))) co_return;
  // The limit itself is allowed: 10485760 bytes (10 * 1024 * 1024) pass, 10485761 are refused. The
  // test comes before the file is read for its key.
  if (picked.size > kChatAvatarMaxBytes) {
    app::showToast(kAvatarTooLarge);
    co_return;
  }
  // Declared outside the try so that an exception leaves it empty; a thrown error and an empty key
  // then share the one toast below.
  std::string key;
  try {
    auto keying = files::UploadService::uploadKeyForFile(picked.path);
    key = co_await std::move(keying);
  } catch (const std::exception& e) {
    core::appLog(std::string("[chat info] avatar key: ") + e.what());
  }
  if (key.empty()) {
    app::showToast(files::kImageUploadFailed);
    co_return;
  }
  std::string url;
  try {
    auto upload = files::UploadService::uploadWithToken(picked.path, key);
    files::PutResult stored = co_await std::move(upload);
    // The address is built from the key in the upload's answer, not from the key that was
    // requested.
    url = core::imageUrlForKey(stored.key);
  } catch (const std::exception& e) {
    core::appLog(std::string("[chat info] avatar upload: ") + e.what());
    app::showToast(files::kImageUploadFailed);
    co_return;
  }
  core::Container* c = &container;
  auto edit = editChat(
      container, chatId, [url](GroupEdit& e) { e.avatarUrl = url; },
      [url](BotEdit& e) { e.avatarUrl = url; },
      [c, chatId, url] {
        refreshList(*c);
        setChatInfoAvatar(*c, chatId, url);
        c->get(conversations::conversationListProvider)->updateConversationAvatar(chatId, url);
        // The pinned list is a separate holder, so it is reloaded only when this chat is in it.
        // The reload is detached and the edit does not wait for it.
        auto pins = c->get(conversations::stickyListProvider);
        if (pins->isPinned(chatId)) pins->loadStickyList().detach();
      });
  // The result can be ignored: editChat has toasted a refusal or failure itself.
  co_await std::move(edit);
}

// Text and id travel together in both the request and the record, because categoryText shows no
// category for id 0 whatever the text says.
core::Task<void> changeGroupCategory(core::Container& container, std::string chatId,
                                     std::string category, std::int64_t categoryId) {
  // A reference is enough here: it is read only in the test below, before the first suspension.
  const ChatInfo& info = recordOf(container, chatId);
  if (info.chatType != proto::CT_GROUP || !isChatOwner(info)) co_return;
  core::Container* c = &container;
  auto edit = editChat(
      container, chatId,
      [category, categoryId](GroupEdit& e) {
        e.category = category;
        e.categoryId = categoryId;
      },
      nullptr, [c, chatId, category, categoryId] {
        setChatInfoCategory(*c, chatId, category, categoryId);
      });
  co_await std::move(edit);
}

// Local messages are cleared only after the service has confirmed, so a failed request never
// empties the visible chat.
core::Task<void> clearChatHistory(core::Container& container, std::string chatId) {
  const ChatInfo info = recordOf(container, chatId);
  auto call = cleanChatMessages(chatId, info.chatType);
  const std::string body = co_await std::move(call);
  if (body.empty()) co_return;  // no answer to read: nothing changes
  // Unlike the other envelope actions, a refusal shows the fixed kClearFailed and not the
  // service's msg.
  if (envelopeCode(body) != kEnvelopeOk) {
    app::showToast(kClearFailed);
    co_return;
  }
  clearMessagesOf(container, chatId);
  // Blanks the last message in the conversation list, which would otherwise still show text from
  // the cleared history.
  container.get(conversations::conversationListProvider)->updateLastMessage(chatId, "", false);
  closeDrawer();
}

// The chat type comes from the button's target, not from the record. An empty body ends quietly
// and a refusal changes nothing; after acceptance the messages, the drawer, the lists, the open
// chat and the address book are brought up to date in turn.
core::Task<void> deleteOrLeaveChat(core::Container& container, std::string chatId,
                                   proto::ChatType chatType) {
  auto call = contacts::deleteFriend(chatId, chatType);
  const std::string body = co_await std::move(call);
  if (body.empty()) co_return;
  if (envelopeCode(body) != kEnvelopeOk) {
    const std::string msg = envelopeMsg(body);
    app::showToast(msg.empty() ? kInfoNetworkError : msg);
    co_return;
  }
  app::showToast(kDeleted);
  clearMessagesOf(container, chatId);
  closeDrawer();
  // Reloading the pinned list and reopening a conversation are detached, so neither delays the
  // address book reload, the only step awaited.
  container.get(conversations::stickyListProvider)->loadStickyList().detach();
  refreshList(container);
  container.get(conversations::currentChatProvider)->reopenFirstConversation().detach();
  auto reload = reloadAddressBook(container);
  co_await std::move(reload);
}

core::Task<void> stopOrRestoreBot(core::Container& container, std::string chatId) {
  // Toggles from the record as it is before the request: 1 becomes 0, and 0 or any other value
  // becomes 1. The same number is stored after acceptance.
  const int isStop = recordOf(container, chatId).isStop == 1 ? 0 : 1;
  try {
    auto call = stopBot(chatId, isStop);
    const proto::common::ThinResponse answer = co_await std::move(call);
    if (headerAccepted(answer)) setChatInfoStop(container, chatId, isStop);
  } catch (const std::exception& e) {
    requestFailed("stop bot", e);
  }
  // Reached after acceptance, refusal and exception alike, since the catch block does not return.
  refreshList(container);
}

core::Task<void> dismissOwnGroup(core::Container& container, std::string chatId) {
  // Declared outside the try so the answer can be judged after it; a thrown request returns before
  // the drawer closes or the event fires.
  proto::common::ThinResponse answer;
  try {
    auto call = dismissGroup(chatId);
    answer = co_await std::move(call);
  } catch (const std::exception& e) {
    requestFailed("dismiss group", e);
    co_return;
  }
  if (!headerAccepted(answer)) co_return;
  closeDrawer();
  // The conversation list answers it by reloading the address book and the conversations.
  core::fireEvent(core::AppEvent{core::AppEvent::kAgreeInviteApply, ""});
}

core::Task<void> leaveCommunityBoard(core::Container& container, std::string chatId) {
  // A record without a board id sends 0.
  const std::int64_t baId = recordOf(container, chatId).baId.value_or(0);
  std::string body;
  try {
    auto call = cancelGroupBoardRelation(baId, chatId);
    body = co_await std::move(call);
  } catch (const std::exception& e) {
    requestFailed("board relation", e);
    co_return;
  }
  // Acceptance resets the board in the record to id 0 and an empty name.
  if (envelopeAccepted(body)) setChatInfoBoard(container, chatId, 0, "");
}

// The slots return at once and leave the work to detached tasks. Their callbacks keep the
// container by reference but copy the chat id or target, because a dialog or picker answers after
// the slot's own arguments are gone. Calling this again replaces the handlers.
void installChatInfoActions() {
  ChatInfoActionSlots& slots = chatInfoActionSlots();
  slots.setSwitch = [](core::Container& c, Gtk::Widget&, const std::string& chatId,
                       ChatInfoSwitch which, bool on) {
    setChatInfoSwitch(c, chatId, which, on).detach();
  };
  slots.saveName = [](core::Container& c, Gtk::Widget&, const std::string& chatId,
                      const std::string& name, std::function<void(bool)> done) {
    // The coroutine lambda captures nothing and takes its values as parameters, which are copied
    // into its frame. Captures would belong to the temporary lambda and be gone after the first
    // suspension.
    [](core::Container& c, std::string chatId, std::string name,
       std::function<void(bool)> done) -> core::Task<void> {
      auto save = saveChatName(c, std::move(chatId), std::move(name));
      const bool saved = co_await std::move(save);
      // Called with false as well, so the page learns that a name was not taken; a null callback
      // is allowed.
      if (done) done(saved);
    }(c, chatId, name, std::move(done))
                                          .detach();
  };
  slots.changeAvatar = [](core::Container& c, Gtk::Widget& context, const ChatInfoTarget& t) {
    pickAndChangeAvatar(c, t.chatId, windowOfWidget(context)).detach();
  };
  slots.changeCategory = [](core::Container& c, Gtk::Widget& context, const std::string& chatId) {
    // The slot may still be empty, in which case the click does nothing.
    auto& pick = groupCategoryPickerSlot();
    if (!pick) return;
    pick(c, context, [&c, chatId](const std::string& category, std::int64_t id) {
      changeGroupCategory(c, chatId, category, id).detach();
    });
  };
  slots.clearHistory = [](core::Container& c, Gtk::Widget& context, const ChatInfoTarget& t) {
    // The question names the chat history as its subject, where the buttons below name the
    // conversation.
    ui::ActionConfirmDialog::show(context, kClearTarget, t.action, [&c, chatId = t.chatId] {
      clearChatHistory(c, chatId).detach();
    });
  };
  slots.deleteOrLeave = [](core::Container& c, Gtk::Widget& context, const ChatInfoTarget& t) {
    // Copies the whole target, since both its id and its type are needed after confirmation.
    ui::ActionConfirmDialog::show(context, t.conversationName, t.action, [&c, t] {
      deleteOrLeaveChat(c, t.chatId, t.chatType).detach();
    });
  };
  slots.stopOrRestore = [](core::Container& c, Gtk::Widget& context, const ChatInfoTarget& t) {
    ui::ActionConfirmDialog::show(context, t.conversationName, t.action, [&c, chatId = t.chatId] {
      stopOrRestoreBot(c, chatId).detach();
    });
  };
  slots.dismissGroup = [](core::Container& c, Gtk::Widget& context, const ChatInfoTarget& t) {
    ui::ActionConfirmDialog::show(context, t.conversationName, t.action, [&c, chatId = t.chatId] {
      dismissOwnGroup(c, chatId).detach();
    });
  };
  slots.leaveBoard = [](core::Container& c, Gtk::Widget& context, const ChatInfoTarget& t) {
    // The board question names the group as its record has it.
    const std::string name = recordOf(c, t.chatId).name;
    ui::ActionConfirmDialog::show(context, name, t.action, [&c, chatId = t.chatId] {
      leaveCommunityBoard(c, chatId).detach();
    });
  };
}

}  // namespace chat
