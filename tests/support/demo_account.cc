#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {
AccountStandin* accounts = nullptr;
}  // namespace

AccountStandin* demoAccounts() { return accounts; }

// Demo accounts: phone 13800000000 (sign in with the code the stand-in prints) and the second
// account demo@larkbay.test with the password demo1234, which has chats of its own
// (demo_second_account.cc). New numbers and addresses can register.
void installAccountDemo(StandinService& service) {
  delete accounts;
  accounts = new AccountStandin(service);
  AccountUser phoneUser;
  phoneUser.userId = kDemoUserId;
  phoneUser.nickname = kDemoUserName;
  phoneUser.phone = "13800000000";
  phoneUser.avatarUrl = demoAvatarUrl(kDemoUserId, kDemoUserName);
  phoneUser.medals = {"内测用户"};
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
  emailUser.userData = {{"gender", 2},
                        {"province", "四川省"},
                        {"city", "成都市"},
                        {"introduction", "周末骑行，偶尔烤面包"}};
  accounts->addUser(emailUser);
}

}  // namespace standin
