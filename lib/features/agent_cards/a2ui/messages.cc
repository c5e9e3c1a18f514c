/*
 * Translates between JSON and typed messages. One table ties each kind to its key, and
 * recognising, decoding and writing a message all go through it. decodeMessage checks the envelope
 * first, then lets validBody check the fields of the kind it found, and builds a Message only when
 * both pass.
 */
#include "features/agent_cards/a2ui/messages.h"

#include <array>
#include <utility>

namespace a2ui {

namespace {

// A new kind needs an entry here and a case in validBody; without the entry its key is not
// recognised and kindName returns an empty string.
constexpr std::array<std::pair<MessageKind, const char*>, 4> kMsgKinds{{
    {MessageKind::createSurface, "createSurface"},
    {MessageKind::updateComponents, "updateComponents"},
    {MessageKind::updateDataModel, "updateDataModel"},
    {MessageKind::deleteSurface, "deleteSurface"},
}};

bool failWith(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// Code that handles a decoded message relies on these checks: SurfaceController reads
// "components", "id" and "component" with at() and get(), which throw on a missing key or a wrong
// type.
bool validBody(MessageKind kind, const nlohmann::json& body, std::string* why) {
  if (!body.is_object()) return failWith(why, "message body is not an object");
  const auto sid = body.find("surfaceId");
  if (sid == body.end() || !sid->is_string()) return failWith(why, "surfaceId missing");
  switch (kind) {
    case MessageKind::createSurface: {
      const auto cat = body.find("catalogId");
      if (cat == body.end() || !cat->is_string()) return failWith(why, "catalogId missing");
      if (auto t = body.find("theme"); t != body.end() && !t->is_object()) {
        return failWith(why, "theme is not an object");
      }
      if (auto s = body.find("sendDataModel"); s != body.end() && !s->is_boolean()) {
        return failWith(why, "sendDataModel is not a boolean");
      }
      return true;
    }
    case MessageKind::updateComponents: {
      const auto list = body.find("components");
      if (list == body.end() || !list->is_array() || list->empty()) {
        return failWith(why, "components missing or empty");
      }
      for (const auto& c : *list) {
        if (!c.is_object()) return failWith(why, "a component is not an object");
        const auto id = c.find("id");
        const auto type = c.find("component");
        if (id == c.end() || !id->is_string() || type == c.end() || !type->is_string()) {
          return failWith(why, "a component lacks its id or type");
        }
      }
      return true;
    }
    case MessageKind::updateDataModel:
      // Both `path` and `value` may be absent here; SurfaceController reads a missing path as "/".
      if (auto p = body.find("path"); p != body.end() && !p->is_string()) {
        return failWith(why, "path is not a string");
      }
      return true;
    case MessageKind::deleteSurface:
      return true;
  }
  return false;
}

}  // namespace

const char* kindName(MessageKind kind) {
  for (const auto& [k, name] : kMsgKinds) {
    if (k == kind) return name;
  }
  return "";
}

nlohmann::json Message::toJson() const {
  // Writes the body alone, not the surfaceId field, so the body must carry the id itself for the
  // result to decode again.
  return nlohmann::json{{"version", kVersion}, {kindName(kind), body}};
}

bool looksLikeMessage(const nlohmann::json& value) {
  if (!value.is_object()) return false;
  // Much looser than decodeMessage: {"version": 1} or {"deleteSurface": 3} counts as meant for a
  // message, although decoding refuses both.
  if (value.contains("version")) return true;
  for (const auto& [k, name] : kMsgKinds) {
    if (value.contains(name)) return true;
  }
  return false;
}

std::optional<Message> decodeMessage(const nlohmann::json& value, std::string* why) {
  if (!value.is_object()) {
    failWith(why, "not an object");
    return std::nullopt;
  }
  const auto version = value.find("version");
  if (version == value.end() || !version->is_string() || *version != kVersion) {
    failWith(why, "version is not v0.9");
    return std::nullopt;
  }
  std::optional<MessageKind> kind;
  for (const auto& [k, name] : kMsgKinds) {
    // The loop goes on after the first hit, so that a second kind in the same object is noticed
    // and refused.
    if (!value.contains(name)) continue;
    if (kind) {
      failWith(why, "more than one message kind");
      return std::nullopt;
    }
    kind = k;
  }
  if (!kind) {
    failWith(why, "no message kind");
    return std::nullopt;
  }
  // The version and one kind are known to be present, so a size of 2 proves that there is no other
  // key.
  if (value.size() != 2) {
    failWith(why, "unknown keys beside the message");
    return std::nullopt;
  }
  const nlohmann::json& body = value.at(kindName(*kind));
  if (!validBody(*kind, body, why)) return std::nullopt;
  // The body is copied, so the message does not depend on `value` afterwards.
  return Message{*kind, body.at("surfaceId").get<std::string>(), body};
}

// The id goes into both the field and the body, as it would in a decoded message.
Message basicCreateSurface(const std::string& surfaceId) {
  return Message{MessageKind::createSurface, surfaceId,
                 nlohmann::json{{"surfaceId", surfaceId},
                                {"catalogId", kBasicCatalogId},
                                {"sendDataModel", false}}};
}

}  // namespace a2ui
