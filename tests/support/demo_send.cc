// The demo's message sending: every message is accepted, numbered after the chat's newest,
// and joins the chat's history as the signed-in user's at the server's time, so that
// reopening the chat lists it; the conversation row takes it as its preview. There is one
// client in the demo, so nothing is pushed back.
#include <memory>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_send.h"
#include "tests/support/standin_service.h"

namespace standin {

void installDemoSending(StandinService& service, DemoAccount& account, const std::string& name) {
  account.send = std::make_unique<SendStandin>(service);
  account.send->setPushBack(false);
  account.send->setFirstSequence(1);
  account.send->setSender(
      {account.userId, proto::SENDER_TYPE_USER, name, demoAvatarUrl(account.userId, name), 0});
  account.send->recordInto(account.histories.get());
}

void installSendDemo(StandinService& service) {
  installDemoSending(service, demoAccount(kDemoUserId), kDemoUserName);
}

}  // namespace standin
