/*
 * Carries out the choice made in a member's menu. runMemberAction dispatches on the action; three
 * actions ask in a confirm dialog first, and requests run as detached coroutines. Level, mute and
 * removal share one path: send, let memberAnswerAccepted judge the body, change the row if the
 * page's rows still exist, toast, then call refreshGroupMembers. These coroutines can outlast the
 * call that started them, so they take the target by value; the container is a raw pointer and has
 * to outlive them.
 */
#include "features/groups/group_member_actions.h"

#include <gtkmm/widget.h>

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/home/home_frame.h"
#include "app/home/home_keys.h"
#include "app/toast/toast.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/chat/views/row_slots.h"
#include "features/contacts/friend_apply.h"
#include "features/conversations/current_chat.h"
#include "features/groups/group_members.h"
#include "features/groups/group_members_api.h"
#include "ui/dialogs/small_confirm.h"

namespace groups {

namespace {

constexpr int kFriendApplyOk = 1;

// The answer of a member request: true on success; a refusal toasts its msg; a failed
// request shows nothing.
bool memberAnswerAccepted(const std::string& body) {
  auto answer = readMemberAnswer(body);
  if (!answer) return false;
  if (answer->failed) {
    app::showToast(answer->msg);
    return false;
  }
  return true;
}

// Asked when the dialog is confirmed, against the current row and not the copy in the target,
// because the level may have changed while the dialog stood open. A closed page or a vanished row
// gives false, and then no request is sent.
bool rowHasLevel(const MemberActionTarget& target, int level) {
  auto rows = target.rows.lock();
  if (!rows) return false;
  const proto::GroupMember* row = rows->findMember(target.member.user().userid());
  return row && row->userlevel() == level;
}

core::Task<void> changeLevel(core::Container* container, MemberActionTarget target, int level,
                             const char* done) {
  // Both references point into target, a by-value parameter that lives in the coroutine frame, so
  // they stay valid across the co_await.
  const std::string& groupId = target.member.groupid();
  const std::string& userId = target.member.user().userid();
  auto call = setGroupMemberLevel(groupId, userId, level);
  const std::string body = co_await std::move(call);
  if (!memberAnswerAccepted(body)) co_return;
  // Locked only after the answer is in, so a waiting request does not keep the rows of a closed
  // page alive.
  if (auto rows = target.rows.lock()) {
    const proto::GroupMember* row = rows->findMember(userId);
    // nullopt leaves the row's mute as it is.
    if (row) rows->updateMember(userId, level, std::nullopt);
  }
  app::showToast(done);
  refreshGroupMembers(*container, groupId);
}

core::Task<void> gag(core::Container* container, MemberActionTarget target, std::int64_t seconds) {
  const std::string& groupId = target.member.groupid();
  const std::string& userId = target.member.user().userid();
  std::string body;
  try {
    auto call = gagGroupMember(groupId, userId, seconds);
    body = co_await std::move(call);
  } catch (const std::exception&) {
    co_return;
  }
  if (!memberAnswerAccepted(body)) co_return;
  // Zero seconds lifts the mute; another value, such as 600 or -1, puts kMutedMark in the row,
  // which therefore does not tell how long the mute lasts. The row's own level is passed back
  // because updateMember sets the level on each call.
  const bool lifted = seconds == 0;
  if (auto rows = target.rows.lock()) {
    if (const proto::GroupMember* row = rows->findMember(userId)) {
      rows->updateMember(userId, row->userlevel(), lifted ? 0 : kMutedMark);
    }
  }
  app::showToast(lifted ? kUnmutedToast : kMutedToast);
  // The toast and this refresh run even when the rows have expired.
  refreshGroupMembers(*container, groupId);
}

core::Task<void> removeFromGroup(core::Container* container, MemberActionTarget target) {
  const std::string& groupId = target.member.groupid();
  const std::string& userId = target.member.user().userid();
  std::string body;
  try {
    auto call = removeGroupMember(groupId, userId);
    body = co_await std::move(call);
  } catch (const std::exception&) {
    // A failed request ends here without a toast, and the row stays in the list.
    co_return;
  }
  if (!memberAnswerAccepted(body)) co_return;
  if (auto rows = target.rows.lock()) rows->removeMember(userId);
  app::showToast(kMemberRemovedToast);
  refreshGroupMembers(*container, groupId);
}

core::Task<void> applyForFriend(std::string userId) {
  std::string body;
  try {
    auto call = contacts::sendFriendApply(std::move(userId), proto::CT_P2P, "");
    body = co_await std::move(call);
  } catch (const std::exception&) {
    co_return;
  }
  const nlohmann::json answer = core::parseJson(body);
  if (!answer.is_object()) co_return;
  const auto code = answer.find("code");
  if (code != answer.end() && code->is_number_integer() && code->get<int>() == kFriendApplyOk) {
    app::showToast(kFriendAppliedToast);
    co_return;
  }
  // Another or a missing code counts as a refusal, shown by its msg or by an empty text when there
  // is none.
  const auto msg = answer.find("msg");
  app::showToast(msg != answer.end() && msg->is_string() ? msg->get<std::string>() : "");
}

core::Task<void> openMemberChat(core::Container* container, std::string userId) {
  // The coroutine is detached, so no caller awaits it and the exception has to end here.
  try {
    auto open = container->get(conversations::currentChatProvider)->openChatById(std::move(userId));
    co_await std::move(open);
  } catch (const std::exception&) {
    // the list stays as it was; openChatById logged why
  }
}

void closeInfoDrawer() {
  if (auto* frame = app::homeScaffold()) frame->closeEndDrawer();
}

}  // namespace

void runMemberAction(core::Container& container, Gtk::Widget& context,
                     const MemberActionTarget& target, MemberChoice choice) {
  core::Container* c = &container;
  // These references are into the caller's target and serve only until this function returns. What
  // runs later has its own copy: the dialog lambdas capture target by value and the coroutines
  // take by-value parameters.
  const std::string& nickname = target.member.user().nickname();
  const std::string& userId = target.member.user().userid();
  switch (choice.action) {
    case MemberAction::mention:
      // With no handler in the slot the choice does nothing.
      if (auto& mention = chat::rowSlots().mentionInComposer) {
        mention(container, target.chatId, "@" + nickname, userId);
      }
      return;
    case MemberAction::chat:
      closeInfoDrawer();
      openMemberChat(c, userId).detach();
      return;
    case MemberAction::addFriend:
      applyForFriend(userId).detach();
      return;
    case MemberAction::makeAdmin:
      ui::TargetConfirmDialog::show(context, nickname, "确认设置", "为管理员", [c, target] {
        if (rowHasLevel(target, kPlainLevel)) {
          changeLevel(c, target, kAdminLevel, kLevelSetToast).detach();
        }
      });
      return;
    case MemberAction::removeAdmin:
      ui::TargetConfirmDialog::show(context, nickname, "确认移除", "的管理员身份", [c, target] {
        if (rowHasLevel(target, kAdminLevel)) {
          changeLevel(c, target, kPlainLevel, kLevelRemovedToast).detach();
        }
      });
      return;
    case MemberAction::removeFromGroup:
      ui::TargetConfirmDialog::show(context, nickname, "确认将", "移出群聊？",
                                    [c, target] { removeFromGroup(c, target).detach(); });
      return;
    case MemberAction::mute:
      gag(c, target, choice.seconds).detach();
      // The length comes from the menu, 600 for ten minutes for example; a 0 here would be taken
      // by gag as lifting the mute.
      return;
    case MemberAction::unmute:
      gag(c, target, 0).detach();
      return;
  }
}

void confirmRemoveAdmin(core::Container& container, Gtk::Widget& context,
                        const proto::GroupMember& admin) {
  core::Container* c = &container;
  ui::PhraseConfirmDialog::show(context, admin.user().nickname(), "确认移除", "的管理员身份",
                                [c, admin] {
                                  // changeLevel reads only member and rows, so the chat id can be
                                  // empty. The empty weak pointer skips the row change and leaves
                                  // the update to refreshGroupMembers. rowHasLevel is not asked
                                  // here, since without rows it would always answer false.
                                  MemberActionTarget target{"", admin, {}};
                                  changeLevel(c, target, kPlainLevel, kLevelRemovedToast).detach();
                                });
}

}  // namespace groups
