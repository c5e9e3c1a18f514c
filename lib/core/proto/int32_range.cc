#include "core/proto/int32_range.h"

#include <limits>
#include <string>

#include "core/proto/message_call.pb.h"

namespace core {

std::int32_t checkedInt32(std::int64_t value, std::string_view field) {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw Int32RangeError(std::string(field) + " = " + std::to_string(value) +
                          " is outside the int32 range");
  }
  return static_cast<std::int32_t>(value);
}

void setCheckedSequence(proto::MsgListBySeqRequest& request, std::int64_t sequence) {
  request.set_sequence(checkedInt32(sequence, "MsgListBySeqRequest.sequence"));
}

}  // namespace core
