// The members the demo groups list when a mention is typed; their bots come from the
// composer lists demo.
#include <string>

#include "core/proto/group.pb.h"
#include "tests/support/standin_group_manage.h"
#include "tests/support/standin_group_members.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kOwnerLevel = 100;
constexpr int kAdminLevel = 2;
constexpr char kCallPickerDemoGroup[] = "200002";
constexpr int kCallPickerDemoMembers = 120;

struct DemoMember {
  const char* userId;
  const char* nickname;
  int level;
};

}  // namespace

void installGroupMembersDemo(StandinService& service) {
  // The handler keeps the members alive; the object itself may go.
  GroupMembersStandin members(service);
  const DemoMember badminton[] = {
      {"100001", "我", 0},         {"100002", "陈静", kOwnerLevel}, {"100003", "王磊", kAdminLevel},
      {"100004", "李娜", 0},       {"100005", "张伟", 0},           {"100006", "Amy", 0},
      {"100007", "Tom (work)", 0}, {"100008", "刘洋", 0},
  };
  for (const char* group : {"200002", "200005", "200006", "200007", "200008", "200009", "200010"}) {
    std::vector<proto::GroupMember> list;
    for (const auto& m : badminton)
      list.push_back(groupMember(group, m.userId, m.nickname, m.level));
    // The badminton group is a big one: the call member picker pages through it.
    if (std::string(group) == kCallPickerDemoGroup) {
      for (int i = static_cast<int>(list.size()) + 1; i <= kCallPickerDemoMembers; ++i) {
        list.push_back(groupMember(group, std::to_string(180000 + i), "球友" + std::to_string(i)));
      }
    }
    members.putMembers(group, std::move(list));
  }
  installGroupManageDemo(service, members);
}

}  // namespace standin
