#include "tests/support/demo_data.h"
#include "tests/support/standin_service.h"

namespace standin {

void installShellDemo(StandinService&) {}

}  // namespace standin
