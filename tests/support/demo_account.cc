#include "tests/support/demo_data.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_service.h"

namespace standin {

// Demo accounts: phone 13800000000 (sign in with the code the stand-in prints) and
// demo@larkbay.test with the password demo1234. New numbers and addresses can register.
void installAccountDemo(StandinService& service) {
  static AccountStandin* accounts = nullptr;
  delete accounts;
  accounts = new AccountStandin(service);
  AccountUser phoneUser;
  phoneUser.nickname = "演示用户";
  phoneUser.phone = "13800000000";
  phoneUser.medals = {"内测用户"};
  phoneUser.userData = {{"gender", 1},
                        {"province", "浙江省"},
                        {"city", "杭州市"},
                        {"introduction", "你好，我是演示用户"}};
  accounts->addUser(phoneUser);
  AccountUser emailUser;
  emailUser.nickname = "邮箱用户";
  emailUser.email = "demo@larkbay.test";
  emailUser.password = "demo1234";
  accounts->addUser(emailUser);
}

}  // namespace standin
