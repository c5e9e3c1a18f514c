/*
 * Turns text from a transfer peer into plain values. A data channel text goes through
 * readTransferFrame, where the type name decides which further fields are read; the data of a
 * pushed signal goes through transferItemsOf, which passes objects on without looking inside them.
 * Both rest on lenient readers: transferInt and transferText answer 0 or an empty string for a
 * missing or wrongly typed field, so callers judge the value and need no error path. Nothing here
 * keeps state between calls.
 */
#include "features/files/transfer_frames.h"

#include <cmath>
#include <limits>

#include "core/text/json_text.h"

namespace files {

namespace {

using json = nlohmann::ordered_json;

TransferFrame::Type typeOf(const std::string& name) {
  if (name == "START") return TransferFrame::Type::start;
  if (name == "READY") return TransferFrame::Type::ready;
  if (name == "EOF") return TransferFrame::Type::eof;
  if (name == "CANCEL") return TransferFrame::Type::cancel;
  return TransferFrame::Type::other;
}

}  // namespace

std::int64_t transferInt(const json& item, const char* key) {
  auto it = item.find(key);
  if (it == item.end() || !it->is_number()) return 0;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Unsigned is tested first because is_number_integer is true for unsigned values too. Without
  // this branch 9223372036854775808 would wrap to a negative number; here it gives kMax.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    return value > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(value);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  // A double beyond the range has no int64 value: converting it is undefined.
  const double value = it->get<double>();
  if (std::isnan(value)) return 0;
  // The bound is 2^63 because kMax itself has no exact double and would round up to it. The lower
  // test is strict since -2^63 is a valid int64. In between the fraction is cut toward zero: 2.9
  // gives 2 and -2.9 gives -2.
  if (value >= 9223372036854775808.0) return kMax;
  if (value < -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(value);
}

std::string transferText(const json& item, const char* key) {
  auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<TransferFrame> readTransferFrame(const std::string& text) {
  const json frame = core::parseOrderedJson(text);
  if (!frame.is_object()) return std::nullopt;
  TransferFrame out;
  out.type = typeOf(transferText(frame, "type"));
  out.uuid = transferText(frame, "uuid");
  switch (out.type) {
    case TransferFrame::Type::start:
      if (auto it = frame.find("fileName"); it != frame.end() && it->is_array()) {
        for (const auto& part : *it) {
          if (part.is_string()) out.fileName.push_back(part.get<std::string>());
        }
      }
      break;
    case TransferFrame::Type::eof:
      out.isDirectory = transferInt(frame, "isDirectory");
      out.count = transferInt(frame, "count");
      out.current = transferInt(frame, "current");
      break;
    case TransferFrame::Type::cancel:
      out.action = transferText(frame, "action");
      out.cancelName = transferText(frame, "fileName");
      break;
    case TransferFrame::Type::ready:
    case TransferFrame::Type::other:
      break;
  }
  return out;
}

std::optional<std::vector<json>> transferItemsOf(const std::string& data) {
  const json parsed = core::parseOrderedJson(data);
  if (parsed.is_object()) return std::vector<json>{parsed};
  if (!parsed.is_array()) return std::nullopt;
  std::vector<json> items;
  for (const auto& element : parsed) {
    // One element that is no object rejects the whole list, so a caller never acts on part of it.
    // An empty array is still a list, with no items.
    if (!element.is_object()) return std::nullopt;
    items.push_back(element);
  }
  return items;
}

}  // namespace files
