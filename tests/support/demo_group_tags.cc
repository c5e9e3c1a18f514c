// The tags of the demo's owned group: 40 of them in their order (a few with an empty, an
// eight-digit and a three-digit colour), some carried by members whose messages then show
// them. List answers for a shorter search text come later, as a slow server's would.
#include <algorithm>
#include <chrono>
#include <string>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_group_tags.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kTagDemoGroup[] = "200001";
constexpr int kTagDemoCount = 40;

const char* const kTagDemoNames[] = {"活跃", "核心成员", "新人", "摄影", "羽毛球", "产品",
                                     "设计", "前端", "后端", "测试"};
const char* const kTagDemoColors[] = {"#22C55E", "#F44336", "", "#80FF0000", "#FFF",
                                      "#2196F3", "#9C27B0", "#FF9800", "#009688", "#795548"};

std::string tagDemoName(int i) {
  if (i < 10) return kTagDemoNames[i];
  return std::string(kTagDemoNames[i % 10]) + std::to_string(i / 10 + 1) + "组";
}

std::optional<proto::GroupMember> tagDemoMember(const std::string& groupId,
                                                const std::string& userId) {
  std::string name;
  if (userId == kDemoUserId) name = kDemoUserName;
  for (const auto& f : demoFriends()) {
    if (f.id == userId) name = f.name;
  }
  if (name.empty()) return std::nullopt;
  proto::GroupMember m;
  m.set_groupid(groupId);
  m.mutable_user()->set_userid(userId);
  m.mutable_user()->set_nickname(name);
  m.mutable_user()->set_avatarurl(demoAvatarUrl(userId, name));
  return m;
}

// Every message of the group carries its sender's tags as they stand now.
void showTagsOnMessages(const GroupTagsStandin& tags, const std::string& groupId) {
  MessagesStandin* histories = demoMessageHistories();
  if (!histories) return;
  std::vector<std::pair<std::string, std::string>> messages;  // msg id, sender id
  histories->forEachMessage([&](const std::string& chatId, const proto::MsgListResponseMsgItem& m) {
    if (chatId == groupId) messages.emplace_back(m.msgid(), m.sender().senderid());
  });
  for (const auto& [msgId, senderId] : messages) {
    const std::vector<proto::TagGroup> carried = tags.tagsOf(groupId, senderId);
    histories->update(groupId, msgId, [&](proto::MsgListResponseMsgItem& m) {
      m.mutable_sender()->clear_taggroups();
      for (const auto& t : carried) *m.mutable_sender()->add_taggroups() = t;
    });
  }
}

}  // namespace

void installGroupTagsDemo(StandinService& service) {
  // The handlers keep the state; the object may go.
  auto tags = std::make_shared<GroupTagsStandin>(service);
  std::vector<StandinTag> list;
  for (int i = 0; i < kTagDemoCount; ++i) {
    list.push_back({i + 1, tagDemoName(i), kTagDemoColors[i % 10], "演示标签",
                    static_cast<std::int64_t>(kTagDemoCount - i)});
  }
  tags->putTags(kTagDemoGroup, std::move(list));
  for (const char* userId : {"100002", "100003"}) {
    if (auto m = tagDemoMember(kTagDemoGroup, userId)) tags->putTagMembers(1, {*m});
  }
  if (auto m = tagDemoMember(kTagDemoGroup, "100002")) tags->putTagMembers(2, {*m});
  tags->setMemberLookup(tagDemoMember);
  tags->setListDelay([](const std::string& keyword, int) {
    if (keyword.empty()) return std::chrono::milliseconds(0);
    const auto length = static_cast<long>(keyword.size());
    return std::chrono::milliseconds(std::max(60L, 500L - 150L * length));
  });
  std::weak_ptr<GroupTagsStandin> weak = tags;
  tags->setOnChanged([weak](const std::string& groupId) {
    if (auto held = weak.lock()) showTagsOnMessages(*held, groupId);
  });
  showTagsOnMessages(*tags, kTagDemoGroup);
  // Kept for the callback; a later demo replaces it.
  static std::shared_ptr<GroupTagsStandin> kept;
  kept = std::move(tags);
}

}  // namespace standin
