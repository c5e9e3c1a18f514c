// The contacts requests.
#pragma once

#include <cstdint>
#include <string>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace proto {
class AddressBookResponse;
}

namespace contacts {

// The address book through the response cache: the stored answer when the server reports
// it unchanged or cannot be reached, else the new answer (then stored). Never throws.
core::Task<proto::AddressBookResponse> addressBookListApi();

// Leaves a chat of the user's: deletes a friend (CT_P2P), leaves a group (CT_GROUP) or removes
// a bot (CT_BOT). POST v1/friend/delete-friend {chatId, chatType (number)}; the answer's body
// text, or "" after a failed request (logged).
core::Task<std::string> deleteFriend(std::string chatId, proto::ChatType chatType);

// The answers to an application. Each posts its JSON body and hands back the answer's body
// text (the JSON envelope), or "" after a failed request (logged).
// v1/friend/agree-apply {id, agree: 1 accept, 2 reject}: a friend or join-group application.
core::Task<std::string> agreeFriendApply(std::int64_t requestId, int agree);
// v1/group/agree-invite {id, agree}: an invitation of the user or of the user's bot.
core::Task<std::string> agreeGroupInvite(std::int64_t requestId, int agree);
// v1/friend/ignore-apply {id, ignore: 1}.
core::Task<std::string> ignoreFriendApply(std::int64_t requestId);
// v1/friend/delete-request {id}.
core::Task<std::string> deleteFriendRequest(std::int64_t requestId);
// v1/group/member-is-removed {groupId, userId}: code 1 removed before (data.operatorName,
// data.createTimeText), code 2 not removed.
core::Task<std::string> checkMemberRemoved(std::string groupId, std::string userId);

}  // namespace contacts
