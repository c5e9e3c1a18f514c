#include "core/models/send_fail_info.h"

namespace core {

std::string toString(const SendFailInfo&) { return "SendFailInfo{}"; }

}  // namespace core
