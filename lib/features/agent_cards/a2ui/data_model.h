// DataModel: the JSON data of one surface, addressed by JSON Pointer, with listeners bound
// to paths. A change at a path tells the listeners of that path, of the paths inside it
// and of the paths that contain it; nobody else.
//
//   a2ui::DataModel model;
//   auto sub = model.listen("/user/name", [&] { label.set_text(model.text("/user/name")); });
//   model.set("/user", {{"name", "李明"}});      // tells the listener
//
// Array indexes may name an element that exists or the one right after the last ("-"
// too): an array grows by at most one element per write. Nothing throws.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/state/subscription.h"
#include "features/agent_cards/a2ui/listeners.h"

namespace a2ui {

// The tokens of a JSON Pointer ("" and "/" are the root), none when it is malformed.
std::optional<std::vector<std::string>> pointerTokens(const std::string& pointer);
// The pointer of `tokens`, escaped.
std::string pointerOf(const std::vector<std::string>& tokens);
// `path` read against a data context: absolute paths as they are, relative ones under it.
std::string resolvePath(const std::string& context, const std::string& path);

class DataModel {
 public:
  // Writes `value` at `path` (none: removes what is there); false when the path cannot be
  // written (malformed, through a scalar, or an index past the end).
  bool set(const std::string& path, std::optional<nlohmann::json> value);
  // The value at `path`, null when there is none.
  const nlohmann::json* find(const std::string& path) const;
  const nlohmann::json& root() const { return root_; }

  core::Subscription listen(const std::string& path, std::function<void()> fn);

 private:
  void notifyAround(const std::string& path);

  nlohmann::json root_ = nlohmann::json::object();
  // Normalised path -> its listeners.
  std::map<std::string, Listeners<>> listeners_;
  static constexpr int kListenSweepEvery = 64;
  int listensSinceSweep_ = 0;
  int notifying_ = 0;
};

// The display text of a data value: strings as they are, numbers and booleans written out,
// null as "", containers as JSON.
std::string displayText(const nlohmann::json& value);

}  // namespace a2ui
