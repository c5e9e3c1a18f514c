// The four server-to-client messages of A2UI v0.9 and the rule that tells a valid one.
//
//   std::string why;
//   if (auto m = a2ui::decodeMessage(json, &why)) controller.handleMessage(*m);
//
// A message is an object with "version": "v0.9" and exactly one of the four kinds, whose
// value is an object naming its surface; createSurface names a catalog, updateComponents
// carries a non-empty list of components that each have an id and a component type.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace a2ui {

inline constexpr char kVersion[] = "v0.9";
// The catalog id that the v0.9 standard publishes for its basic catalog.
inline constexpr char kBasicCatalogId[] = "https://a2ui.org/specification/v0_9/basic_catalog.json";

enum class MessageKind { createSurface, updateComponents, updateDataModel, deleteSurface };

struct Message {
  MessageKind kind = MessageKind::createSurface;
  std::string surfaceId;
  // The kind's object as sent (surfaceId included).
  nlohmann::json body = nlohmann::json::object();

  nlohmann::json toJson() const;
};

const char* kindName(MessageKind kind);

// True when `value` is an object with any of the keys version, createSurface,
// updateComponents, updateDataModel or deleteSurface: meant as a message, valid or not.
bool looksLikeMessage(const nlohmann::json& value);

// The message `value` holds, or none with the reason in `why`.
std::optional<Message> decodeMessage(const nlohmann::json& value, std::string* why = nullptr);

// A createSurface for `surfaceId` with the basic catalog, no theme, sendDataModel false.
Message basicCreateSurface(const std::string& surfaceId);

}  // namespace a2ui
