// The contacts endpoints of the demo service that `make run` starts: an address book of
// sixty-one friends, twenty-five groups and twelve bots. The first twenty friends, ten groups
// and seven bots are the demo conversations, and so is the last friend, "演示好友", who takes
// calls; the rest (mixed-case Latin and Chinese names) fill the pickers past a page. The
// demo user owns the first group, administers the second and created the third. The applications: twenty-five waiting for the demo user (every kind and
// state, ten a page; one of no listed kind), one for the second account; answers, deletions
// and the pushes that follow them.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_applications.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_pushes.h"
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
  static const std::vector<BookEntry> entries = [] {
    std::vector<BookEntry> all = numbered(kFirstFriendId, kFriendNames);
    all.push_back({kDemoCallFriendId, kDemoCallFriendName});
    return all;
  }();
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
std::unique_ptr<ApplicationsStandin> gDemoApplications;

struct DemoApplication {
  int typ;
  int chatType;
  const char* senderId;
  const char* senderName;
  const char* groupId;
  const char* groupName;
  const char* remark;
  int agree;
  int ignore;
};

// Strangers ask first, then the answered and the other kinds; 100025 ("emma") is a friend
// already, so accepting her answers "您已添加过对方".
const std::vector<DemoApplication> kDemoApplications = {
    {1, 1, "100101", "宋雨", "", "", "我是宋雨，上次活动认识的", 0, 0},
    {1, 2, "100102", "许晨", "200001", "栎桥产品讨论组", "想加入讨论组学习一下", 0, 0},
    {2, 1, "100103", "韩冰", "200011", "Rust 学习小组", "", 0, 0},
    {2, 3, "100104", "周宁", "200012", "AI Lab", "", 0, 0},
    {1, 1, "100025", "emma", "", "", "好久不见，再加一次", 0, 0},
    {1, 1, "100105", "Lucas", "", "", "Hi, we met at the meetup", 0, 0},
    {1, 2, "100106", "方圆", "200002", "周末羽毛球群", "周六能一起打球吗", 0, 0},
    {3, 2, "100107", "马丁", "200013", "露营俱乐部", "", 0, 0},
    {1, 1, "100108", "沈言", "", "", "同事介绍的", 1, 0},
    {1, 1, "100109", "Olivia", "", "", "", 2, 0},
    {2, 1, "100110", "钱多多", "200014", "Android 开发", "", 3, 0},
    {1, 1, "100111", "白露", "", "", "广告勿扰", 0, 1},
    {1, 3, "100112", "未知", "", "", "", 0, 0},
    {2, 1, "100113", "秦风", "200015", "猫咪之家", "", 4, 0},
    {1, 2, "100114", "陆遥", "200001", "栎桥产品讨论组", "产品经理，想交流", 0, 0},
    {1, 1, "100115", "kai", "", "", "", 0, 0},
    {2, 3, "100116", "孟夏", "200016", "考研互助", "", 1, 0},
    {1, 1, "100117", "Nora", "", "", "来自社区", 0, 0},
    {1, 2, "100118", "黎明", "200003", "前端技术交流", "", 2, 0},
    {2, 1, "100119", "江南", "200017", "Web3 观察", "", 0, 0},
    {1, 1, "100120", "苏荷", "", "", "", 0, 0},
    {3, 1, "100121", "温岚", "200018", "美食探店", "", 0, 0},
    {1, 1, "100122", "Ethan", "", "", "Let's connect", 0, 0},
    {1, 2, "100123", "贺州", "200002", "周末羽毛球群", "", 0, 0},
    {1, 1, "100124", "卫青", "", "", "老同学", 0, 0},
};

constexpr std::int64_t kFirstDemoRequestId = 900;
constexpr std::int64_t kDemoHour = 3600;

proto::FriendRequestItem demoApplicationItem(const DemoApplication& a, const std::string& me,
                                             std::int64_t id, std::int64_t createTime) {
  proto::FriendRequestItem item = applicationItem(id, a.typ, a.chatType, a.senderId,
                                                  a.senderName, a.groupId, a.groupName);
  item.set_senderavatarurl(demoAvatarUrl(a.senderId, a.senderName));
  if (*a.groupId) item.set_groupavatarurl(demoAvatarUrl(a.groupId, a.groupName));
  item.set_recvid(me);
  if (a.typ == 1 && a.chatType == 1) item.set_chatid(a.senderId);
  if (a.typ == 2 && a.chatType == 3) {
    item.set_botname("天气小助手");
    item.set_botavatarurl(demoAvatarUrl("300001", "天气小助手"));
  }
  if (a.typ == 1 && a.chatType == 2) item.set_operatornickname("");
  item.set_remark(a.remark);
  item.set_agree(a.agree);
  item.set_ignore(a.ignore);
  item.set_createtime(createTime);
  char text[32];
  const std::time_t t = static_cast<std::time_t>(createTime);
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&t));
  item.set_createtimetext(text);
  return item;
}

std::vector<proto::FriendRequestItem> demoApplicationsOf(const std::string& me) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  std::vector<proto::FriendRequestItem> items;
  for (std::size_t i = 0; i < kDemoApplications.size(); ++i) {
    const auto at = static_cast<std::int64_t>(i);
    items.push_back(demoApplicationItem(kDemoApplications[i], me, kFirstDemoRequestId + at,
                                        now - (at * 5 + 2) * kDemoHour));
  }
  return items;
}

}  // namespace

ContactsStandin* demoContactsStandin() { return gDemoContacts.get(); }
ApplicationsStandin* demoApplicationsStandin() { return gDemoApplications.get(); }

void installContactsDemo(StandinService& service) {
  gDemoContacts = std::make_unique<ContactsStandin>(service);
  gDemoContacts->setAddressBook(addressBookOf(demoFriends(), demoGroups(), demoBots()));
  gDemoContacts->setIsMine(demoGroups()[0].id, 100);
  gDemoContacts->setIsMine(demoGroups()[1].id, 2);
  gDemoContacts->setIsMine(demoGroups()[2].id, 1);

  gDemoApplications = std::make_unique<ApplicationsStandin>(service);
  gDemoApplications->setUserOf([](const RecordedRequest& request) {
    AccountStandin* accounts = demoAccounts();
    return accounts ? accounts->userIdOfToken(request.header("token")) : std::string();
  });
  gDemoApplications->setRequests(demoApplicationsOf(kDemoUserId), kDemoUserId);
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  gDemoApplications->setRequests(
      {demoApplicationItem({1, 1, "110031", "陈默", "", "", "骑行群里看到你的", 0, 0},
                           kSecondDemoUserId, 950, now - 3 * kDemoHour)},
      kSecondDemoUserId);
  gDemoApplications->refuse(kFirstDemoRequestId + 4, 0, "您已添加过对方");
  gDemoApplications->addRemoval("200001", "100114", "李明", "2026-11-02 18:30");
  StandinService* pushTo = &service;
  gDemoApplications->onAccepted([pushTo](const proto::FriendRequestItem& item) {
    // A new friend or group joins the address book; the client hears it was handled.
    if (item.typ() == 1 && item.chattype() == proto::CT_P2P) {
      gDemoContacts->addEntry(proto::CT_P2P, {item.senderid(), item.sendernickname()});
    } else if (item.typ() == 2 && item.chattype() == proto::CT_P2P) {
      gDemoContacts->addEntry(proto::CT_GROUP, {item.chatid(), item.groupname()});
    }
    pushTo->pushBinary(pushes::commandFrame("complete_apply"));
  });
  gDemoApplications->onFriendDeleted([](const std::string& chatId, int) {
    gDemoContacts->removeEntry(chatId);
  });
}

}  // namespace standin
