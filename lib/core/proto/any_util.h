#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace google::protobuf {
class Any;
class Message;
}  // namespace google::protobuf

namespace core {

// A pushed frame's Any names another record than the one its command calls for.
class AnyTypeMismatch : public std::runtime_error {
 public:
  AnyTypeMismatch(std::string expected, std::string actual);

  const std::string& expected() const { return expected_; }
  const std::string& actual() const { return actual_; }

 private:
  std::string expected_;
  std::string actual_;
};

// Bytes that are not a valid encoding of the record they were read as.
class ProtoDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text after the last "/" of a type URL; empty when the URL holds no "/".
std::string_view anyTypeName(std::string_view typeUrl);

// Merges `any`'s value into `out` when the type URL names out's full type (the prefix before
// the last "/" is not examined). Throws AnyTypeMismatch, leaving `out` unchanged, when it
// names another type, and ProtoDecodeError, leaving `out` cleared, when the value is malformed.
void unpackAny(const google::protobuf::Any& any, google::protobuf::Message& out);

// As unpackAny, into a fresh message of type M.
template <class M>
M unpackAnyAs(const google::protobuf::Any& any) {
  M message;
  unpackAny(any, message);
  return message;
}

}  // namespace core
