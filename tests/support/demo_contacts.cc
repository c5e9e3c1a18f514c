// The contacts endpoints of the demo service that `make run` starts: an address book of
// twenty friends, ten groups and seven bots, whose ids are those of the demo conversations.
#include <memory>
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

// The names the demo conversations show, so every screen agrees on who is who.
const std::vector<std::string> kFriendNames = {
    "李明", "王芳", "张伟", "刘洋", "陈静", "杨帆", "赵磊", "黄丽", "周杰", "吴昊",
    "徐婷", "孙悦", "马超", "朱琳", "胡军", "郭强", "何敏", "林涛", "罗佳", "高远"};
const std::vector<std::string> kGroupNames = {
    "栎桥产品讨论组", "周末羽毛球群", "前端技术交流", "家庭群",   "读书会",
    "大学同学",       "跑步打卡",     "摄影爱好者",   "租房互助", "公司年会筹备"};
const std::vector<std::string> kBookBotNames = {"天气小助手", "翻译官",   "日程提醒",
                                                "代码助手",   "新闻早报", "记账本",
                                                "智能助手"};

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
  static const std::vector<BookEntry> entries = numbered(kFirstBotId, kBookBotNames);
  return entries;
}

namespace {
std::unique_ptr<ContactsStandin> gDemoContacts;
}  // namespace

ContactsStandin* demoContactsStandin() { return gDemoContacts.get(); }

void installContactsDemo(StandinService& service) {
  gDemoContacts = std::make_unique<ContactsStandin>(service);
  gDemoContacts->setAddressBook(addressBookOf(demoFriends(), demoGroups(), demoBots()));
}

}  // namespace standin
