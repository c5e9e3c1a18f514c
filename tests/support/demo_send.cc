// The demo's message sending: every message is accepted and numbered well above the demo
// histories, and joins the chat's history so that reopening the chat lists it. There is
// one client in the demo, so nothing is pushed back.
#include "tests/support/demo_data.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_send.h"
#include "tests/support/standin_service.h"

namespace standin {
namespace {

constexpr std::int64_t kDemoSentSequenceStart = 100000;

SendStandin* demoSend = nullptr;

}  // namespace

void installSendDemo(StandinService& service) {
  delete demoSend;
  demoSend = new SendStandin(service);
  demoSend->setPushBack(false);
  demoSend->setFirstSequence(kDemoSentSequenceStart);
  demoSend->setSender({kDemoUserId, proto::SENDER_TYPE_USER, "", "", 0});
  demoSend->recordInto(demoMessageHistories());
}

}  // namespace standin
