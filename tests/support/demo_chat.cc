// The message and chat information endpoints of the demo service that `make run` starts.
#include "tests/support/demo_data.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"

namespace standin {

void installChatDemo(StandinService& service) {
  installChatInfoDemo(service);
  installMessageHistoriesDemo(service);
}

}  // namespace standin
