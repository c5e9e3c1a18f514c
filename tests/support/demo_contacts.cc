// The contacts endpoints of the demo service that `make run` starts: an address book of
// sixty friends, twenty-five groups and twelve bots. The first twenty friends, ten groups and
// seven bots are the demo conversations; the rest (mixed-case Latin and Chinese names) fill
// the pickers past a page.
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
    "徐婷", "孙悦", "马超", "朱琳", "胡军", "郭强", "何敏", "林涛", "罗佳", "高远",
    "Abby Chen", "bob", "CABIN", "Daniel", "emma", "Frank Li", "Grace", "helen Wu",
    "Ivy", "Jack Ma", "kevin", "Laura", "Mike", "nancy", "Oscar", "Peter Zhang",
    "Queenie", "robert", "Sabrina", "Tom", "宋雨", "唐明", "韩梅", "冯刚",
    "许晴", "邓超", "曹阳", "彭丽", "曾伟", "萧然", "田甜", "董洁",
    "袁野", "潘越", "蒋文", "蔡琳", "余光", "杜鹃", "叶青", "程诚"};
const std::vector<std::string> kGroupNames = {
    "栎桥产品讨论组", "周末羽毛球群", "前端技术交流", "家庭群",   "读书会",
    "大学同学",       "跑步打卡",     "摄影爱好者",   "租房互助", "公司年会筹备",
    "Rust 学习小组",  "AI Lab",       "露营俱乐部",   "Android 开发", "猫咪之家",
    "考研互助",       "Web3 观察",    "美食探店",     "iOS Dev",  "小区业主群",
    "Linux 爱好者",   "吉他弹唱",     "旅行攻略",     "游戏开黑", "Board Games"};
const std::vector<std::string> kBookBotNames = {"天气小助手", "翻译官",   "日程提醒",
                                                "代码助手",   "新闻早报", "记账本",
                                                "智能助手",   "绘图助手", "Quiz Bot",
                                                "汇率查询",   "LeetCode 每日", "快递查询"};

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
