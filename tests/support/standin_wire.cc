/*
 * Encodes and decodes the varint and length-delimited parts of the protobuf wire format. The
 * writers append to a string, and wireFields walks a message key by key through getVarint.
 */
#include "tests/support/standin_wire.h"

namespace standin {

void putVarint(std::string& out, std::uint64_t value) {
  // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void putVarintField(std::string& out, int field, std::uint64_t value) {
  putVarint(out, static_cast<std::uint64_t>(field) << 3);
  putVarint(out, value);
}

void putBytesField(std::string& out, int field, const std::string& bytes) {
  // The low three bits hold the wire type, 2 for length-delimited; field 1 gives key 0x0A.
  putVarint(out, (static_cast<std::uint64_t>(field) << 3) | 2);
  putVarint(out, bytes.size());
  out += bytes;
}

bool getVarint(const std::string& in, std::size_t& at, std::uint64_t& value) {
  value = 0;
  // Stops after ten bytes, the most a 64-bit value needs.
  for (int shift = 0; at < in.size() && shift < 64; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

std::vector<std::pair<int, std::string>> wireFields(const std::string& bytes) {
  std::vector<std::pair<int, std::string>> out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::uint64_t key = 0, value = 0;
    if (!getVarint(bytes, at, key)) return {};
    const int tag = static_cast<int>(key >> 3);
    if ((key & 7) == 0) {
      if (!getVarint(bytes, at, value)) return {};
      out.emplace_back(tag, std::to_string(value));
    } else if ((key & 7) == 2) {
      if (!getVarint(bytes, at, value) || at + value > bytes.size()) return {};
      out.emplace_back(tag, bytes.substr(at, value));
      at += value;
    } else {
      // Other wire types, fixed-width ones included, discard the whole message.
      return {};
    }
  }
  return out;
}

}  // namespace standin
