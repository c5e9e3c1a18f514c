// The contacts endpoints of the demo service that `make run` starts: an address book of
// twenty friends, ten groups and six bots, whose ids are those of the demo conversations.
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kFirstFriendId = 100001;
constexpr int kFirstGroupId = 200001;
constexpr int kFirstBotId = 300001;

const std::vector<std::string> kFriendNames = {"林小雨", "陈思远", "王晓明", "李佳怡", "张浩然",
                                               "刘欣然", "赵一鸣", "孙悦",   "周子涵", "吴俊杰",
                                               "郑雅琪", "黄天宇", "何静",   "高志强", "罗美玲",
                                               "梁晨",   "宋文博", "谢雨桐", "韩磊",   "唐诗语"};
const std::vector<std::string> kGroupNames = {
    "产品讨论组", "周末羽毛球", "大学同学群",   "前端技术交流", "家庭群",
    "读书会",     "摄影爱好者", "项目冲刺小组", "美食探店",     "旅行计划"};
const std::vector<std::string> kBotNames = {"天气助手", "翻译官",   "每日新闻",
                                            "日程提醒", "智能问答", "汇率查询"};

std::vector<BookEntry> numbered(int firstId, const std::vector<std::string>& names) {
  std::vector<BookEntry> entries;
  for (std::size_t i = 0; i < names.size(); ++i) {
    entries.push_back({std::to_string(firstId + static_cast<int>(i)), names[i]});
  }
  return entries;
}

}  // namespace

const std::vector<BookEntry>& demoFriends() {
  static const std::vector<BookEntry> entries = numbered(kFirstFriendId, kFriendNames);
  return entries;
}

const std::vector<BookEntry>& demoGroups() {
  static const std::vector<BookEntry> entries = numbered(kFirstGroupId, kGroupNames);
  return entries;
}

const std::vector<BookEntry>& demoBots() {
  static const std::vector<BookEntry> entries = numbered(kFirstBotId, kBotNames);
  return entries;
}

void installContactsDemo(StandinService& service) {
  ContactsStandin contacts(service);  // the book stays with the endpoint
  contacts.setAddressBook(addressBookOf(demoFriends(), demoGroups(), demoBots()));
}

}  // namespace standin
