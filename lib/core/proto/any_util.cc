#include "core/proto/any_util.h"

#include <google/protobuf/any.pb.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <utility>

namespace core {

AnyTypeMismatch::AnyTypeMismatch(std::string expected, std::string actual)
    : std::runtime_error("Any holds \"" + actual + "\", expected \"" + expected + "\""),
      expected_(std::move(expected)),
      actual_(std::move(actual)) {}

std::string_view anyTypeName(std::string_view typeUrl) {
  const auto slash = typeUrl.rfind('/');
  if (slash == std::string_view::npos) return {};
  return typeUrl.substr(slash + 1);
}

void unpackAny(const google::protobuf::Any& any, google::protobuf::Message& out) {
  const std::string& expected = out.GetDescriptor()->full_name();
  const std::string_view actual = anyTypeName(any.type_url());
  if (actual != expected) throw AnyTypeMismatch(expected, std::string(actual));
  if (!out.MergeFromString(any.value())) {
    // A half-read record must not pass for data.
    out.Clear();
    throw ProtoDecodeError("malformed " + expected + " in Any");
  }
}

}  // namespace core
