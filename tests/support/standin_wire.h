// The protobuf wire format written and read by hand: the stand-in answers a few protobuf
// endpoints without linking the client's schema.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace standin {

void putVarint(std::string& out, std::uint64_t value);
void putVarintField(std::string& out, int field, std::uint64_t value);
void putBytesField(std::string& out, int field, const std::string& bytes);
// Reads one varint at `at` and moves past it; false on a truncated value.
bool getVarint(const std::string& in, std::size_t& at, std::uint64_t& value);
// Length-delimited fields as text, varints as their decimal text; empty on a broken message.
std::vector<std::pair<int, std::string>> wireFields(const std::string& bytes);

}  // namespace standin
