#pragma once

#include <cstdint>
#include <optional>

// Matches the generated declarations in core/proto/enums.pb.h.
namespace proto {
enum ChatType : int;
enum ContentType : int;
}  // namespace proto

namespace core {

// Plain integers (stored in the database or received as numbers) to enumeration values.
// A negative number or one above the largest listed gives no value; the caller decides.
std::optional<proto::ChatType> chatTypeFromNumber(std::int64_t number);
std::optional<proto::ContentType> contentTypeFromNumber(std::int64_t number);

}  // namespace core
