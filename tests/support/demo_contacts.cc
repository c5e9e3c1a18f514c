// The contacts endpoints of the demo service that `make run` starts.
#include "tests/support/demo_data.h"
#include "tests/support/standin_service.h"

namespace standin {

void installContactsDemo(StandinService&) {}

}  // namespace standin
