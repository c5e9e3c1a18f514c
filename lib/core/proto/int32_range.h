#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace proto {
class MsgListBySeqRequest;
}  // namespace proto

namespace core {

// A value does not fit the int32 field it is narrowed into.
class Int32RangeError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// `value` as an int32 for the field named `field`; throws Int32RangeError when out of range.
std::int32_t checkedInt32(std::int64_t value, std::string_view field);

// MsgListBySeqRequest.sequence is the schema's one int32 sequence; message sequences are int64
// everywhere else. Throws Int32RangeError and leaves the request unchanged when it does not fit.
void setCheckedSequence(proto::MsgListBySeqRequest& request, std::int64_t sequence);

}  // namespace core
