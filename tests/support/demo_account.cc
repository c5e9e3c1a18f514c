#include <ctime>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {
AccountStandin* accounts = nullptr;
constexpr std::int64_t kDemoDay = 86400;
constexpr std::int64_t kDemoMemberDays = 200;
constexpr std::int64_t kDemoExpiredDays = 30;
constexpr char kExpiredDemoUserId[] = "10003";
}  // namespace

AccountStandin* demoAccounts() { return accounts; }

// Demo accounts: phone 13800000000 (sign in with the code the stand-in prints; an active
// member) and the second account demo@larkbay.test with the password demo1234 (no member,
// 35 coins), which has chats of its own (demo_second_account.cc); phone 13800000003 is a
// member whose membership has ended. New numbers and addresses can register.
void installAccountDemo(StandinService& service) {
  delete accounts;
  accounts = new AccountStandin(service);
  AccountUser phoneUser;
  phoneUser.userId = kDemoUserId;
  phoneUser.nickname = kDemoUserName;
  phoneUser.phone = "13800000000";
  phoneUser.avatarUrl = demoAvatarUrl(kDemoUserId, kDemoUserName);
  // An active member: the membership page shows the end date.
  phoneUser.medals = {"早鸟", "活跃用户", "优质作者", "内测用户", "社区之星"};
  phoneUser.goldCoinAmount = 1280;
  phoneUser.isVip = 1;
  phoneUser.vipStatus = 1;
  phoneUser.vipEndTime = std::time(nullptr) + kDemoMemberDays * kDemoDay;
  phoneUser.inviteCode = "LARK2026";
  phoneUser.userData = {{"gender", 1},
                        {"province", "浙江省"},
                        {"city", "杭州市"},
                        {"introduction", "你好，我是演示用户"}};
  accounts->addUser(phoneUser);
  AccountUser emailUser;
  emailUser.userId = kSecondDemoUserId;
  emailUser.nickname = kSecondDemoUserName;
  emailUser.email = kSecondDemoEmail;
  emailUser.password = kSecondDemoPassword;
  emailUser.avatarUrl = demoAvatarUrl(kSecondDemoUserId, kSecondDemoUserName);
  emailUser.medals = {"早鸟"};
  // Not a member, with a few coins.
  emailUser.goldCoinAmount = 35;
  emailUser.inviteCode = "LXY35";
  emailUser.userData = {{"gender", 2},
                        {"province", "四川省"},
                        {"city", "成都市"},
                        {"introduction", "周末骑行，偶尔烤面包"}};
  accounts->addUser(emailUser);
  // A third account whose membership has run out (phone sign-in like the first).
  AccountUser expired;
  expired.userId = kExpiredDemoUserId;
  expired.nickname = "陈默";
  expired.phone = "13800000003";
  expired.avatarUrl = demoAvatarUrl(kExpiredDemoUserId, "陈默");
  expired.goldCoinAmount = 210.5;
  expired.vipStatus = 2;
  expired.vipEndTime = std::time(nullptr) - kDemoExpiredDays * kDemoDay;
  accounts->addUser(expired);
}

}  // namespace standin
