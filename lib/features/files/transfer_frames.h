// What a direct transfer reads from its peer: the text frames of the data channel (START,
// READY, EOF, CANCEL) and the item list a pushed file_send or reply carries. Pure readers,
// any thread.
//
//   auto frame = files::readTransferFrame(message.text);   // none: not a frame object
//   if (frame && frame->type == files::TransferFrame::Type::start) open(frame->fileName);
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace files {

struct TransferFrame {
  enum class Type { start, ready, eof, cancel, other };
  Type type = Type::other;
  std::string uuid;
  // START: the parts of the path the peer names, its texts only, unchecked.
  std::vector<std::string> fileName;
  // EOF.
  std::int64_t isDirectory = 0;
  std::int64_t count = 0;
  std::int64_t current = 0;
  // CANCEL: "send" or "receive", and the name shown.
  std::string action;
  std::string cancelName;
};

// One frame object; none for a text that is not a JSON object. Fields of the wrong kind
// read as empty or 0.
std::optional<TransferFrame> readTransferFrame(const std::string& text);

// A whole number of a description or frame: 0 when missing or not a number; a fraction is
// cut and a value beyond int64's range is held at its end.
std::int64_t transferInt(const nlohmann::ordered_json& item, const char* key);
// A text field; "" when missing or not a text.
std::string transferText(const nlohmann::ordered_json& item, const char* key);

// A send's or reply's data: one object, or an array of objects; anything else is none.
std::optional<std::vector<nlohmann::ordered_json>> transferItemsOf(const std::string& data);

}  // namespace files
