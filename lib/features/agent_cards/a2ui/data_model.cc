/*
 * Stores a surface's JSON and tells path listeners about writes. Paths are split into unescaped
 * tokens by pointerTokens(), find() and set() walk the tree by them, and pointerOf() spells them
 * again for use as keys in listeners_. set() changes the tree before it calls notifyAround(), so
 * listeners read the new data.
 */
#include "features/agent_cards/a2ui/data_model.h"

#include <charconv>

#include "core/text/json_text.h"

namespace a2ui {

namespace {

// An array index token: digits without a leading zero, or "-" for the end.
std::optional<std::size_t> indexToken(const std::string& token, std::size_t size) {
  // "-" gives the size itself, which find() refuses and set() takes as an append. Callers compare
  // the result with the size. "01", "+1" and numbers too big for size_t are refused.
  if (token == "-") return size;
  if (token.empty() || (token.size() > 1 && token[0] == '0')) return std::nullopt;
  std::size_t n = 0;
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), n);
  if (ec != std::errc() || ptr != token.data() + token.size()) return std::nullopt;
  return n;
}

std::string normalised(const std::string& path) {
  auto tokens = pointerTokens(path);
  return tokens ? pointerOf(*tokens) : path;
}

}  // namespace

std::optional<std::vector<std::string>> pointerTokens(const std::string& pointer) {
  std::vector<std::string> tokens;
  if (pointer.empty() || pointer == "/") return tokens;
  if (pointer[0] != '/') return std::nullopt;
  std::string current;
  // Runs one step past the end so that the last token is stored by the same branch: "/a~1b/c"
  // gives "a/b" and "c".
  for (std::size_t i = 1; i <= pointer.size(); ++i) {
    if (i == pointer.size() || pointer[i] == '/') {
      tokens.push_back(std::move(current));
      current.clear();
      continue;
    }
    // Both escapes are undone in a single pass, so "~01" becomes "~1" and not "/".
    if (pointer[i] == '~') {
      if (i + 1 >= pointer.size()) return std::nullopt;
      const char next = pointer[++i];
      if (next == '0') {
        current += '~';
      } else if (next == '1') {
        current += '/';
      } else {
        return std::nullopt;
      }
      continue;
    }
    current += pointer[i];
  }
  // A trailing slash ("/a/") names the key "" under a: keep it.
  return tokens;
}

std::string pointerOf(const std::vector<std::string>& tokens) {
  if (tokens.empty()) return "/";
  std::string out;
  for (const auto& token : tokens) {
    out += '/';
    for (char c : token) {
      if (c == '~') {
        out += "~0";
      } else if (c == '/') {
        out += "~1";
      } else {
        out += c;
      }
    }
  }
  return out;
}

// An empty path names the context itself. With context "/items/2", "name" gives "/items/2/name".
// The pieces are joined as they are, so `path` must already be escaped.
std::string resolvePath(const std::string& context, const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  if (path.empty()) return context.empty() ? "/" : context;
  if (context.empty() || context == "/") return "/" + path;
  return context + "/" + path;
}

// Returns a pointer into the tree, not a copy, so a later set() may leave it dangling. A scalar
// met with tokens still to go ends the search.
const nlohmann::json* DataModel::find(const std::string& path) const {
  const auto tokens = pointerTokens(path);
  if (!tokens) return nullptr;
  const nlohmann::json* at = &root_;
  for (const auto& token : *tokens) {
    if (at->is_object()) {
      auto it = at->find(token);
      if (it == at->end()) return nullptr;
      at = &*it;
    } else if (at->is_array()) {
      auto index = indexToken(token, at->size());
      if (!index || *index >= at->size()) return nullptr;
      at = &(*at)[*index];
    } else {
      return nullptr;
    }
  }
  return at;
}

bool DataModel::set(const std::string& path, std::optional<nlohmann::json> value) {
  const auto tokens = pointerTokens(path);
  if (!tokens) return false;
  if (tokens->empty()) {
    // The root stays an object: removing it, or writing a scalar or list there, leaves {} and
    // still returns true.
    root_ = value && value->is_object() ? std::move(*value) : nlohmann::json::object();
    notifyAround("/");
    return true;
  }
  // Missing steps are created as objects: "/a/b/c" written to {} builds a and b first. The rest of
  // the walk cannot fail inside what was just created, so a call that returns false has left the
  // data as it was.
  nlohmann::json* at = &root_;
  for (std::size_t i = 0; i + 1 < tokens->size(); ++i) {
    const std::string& token = (*tokens)[i];
    if (at->is_object()) {
      auto it = at->find(token);
      if (it == at->end()) {
        if (!value) return true;  // nothing to remove
        at = &(*at)[token];
        *at = nlohmann::json::object();
      } else {
        at = &*it;
      }
    } else if (at->is_array()) {
      auto index = indexToken(token, at->size());
      if (!index || *index > at->size()) return false;
      if (*index == at->size()) {
        if (!value) return true;
        at->push_back(nlohmann::json::object());
      }
      at = &(*at)[*index];
    } else if (at->is_null()) {
      *at = nlohmann::json::object();
      at = &(*at)[token];
    } else {
      return false;
    }
  }
  const std::string& last = tokens->back();
  if (at->is_null()) *at = nlohmann::json::object();
  if (at->is_object()) {
    if (value) {
      (*at)[last] = std::move(*value);
    } else {
      at->erase(last);
    }
  } else if (at->is_array()) {
    auto index = indexToken(last, at->size());
    if (!index || *index > at->size()) return false;
    if (!value) {
      // Later elements move down by one. An index at the end has nothing to remove and still
      // counts as success.
      if (*index < at->size()) at->erase(*index);
    } else if (*index == at->size()) {
      at->push_back(std::move(*value));
    } else {
      (*at)[*index] = std::move(*value);
    }
  } else {
    return false;
  }
  notifyAround(pointerOf(*tokens));
  return true;
}

core::Subscription DataModel::listen(const std::string& path, std::function<void()> fn) {
  // Paths nobody listens to any more go now and then (never during a notification).
  if (++listensSinceSweep_ >= kListenSweepEvery && notifying_ == 0) {
    // A sweep that falls due during a notification waits for a listen() outside one, because
    // notifyAround() is then using an entry of the map.
    listensSinceSweep_ = 0;
    std::erase_if(listeners_, [](const auto& entry) { return entry.second.empty(); });
  }
  return listeners_[normalised(path)].add([fn = std::move(fn)] { fn(); });
}

// Expects `path` as pointerOf() spells it. A write at "/user/name" reaches listeners on "/",
// "/user", "/user/name" and "/user/name/first", but not "/user/names".
void DataModel::notifyAround(const std::string& path) {
  // Listeners are collected first: a listener may listen or stop listening.
  std::vector<std::string> hit;
  if (path == "/") {
    for (const auto& [p, list] : listeners_) hit.push_back(p);
  } else {
    // The containing paths, the root included.
    hit.push_back("/");
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      hit.push_back(path.substr(0, slash));
    }
    // The path itself and everything under it.
    for (auto it = listeners_.lower_bound(path); it != listeners_.end(); ++it) {
      // Paths with the same prefix are adjacent in the sorted map, but "/a-b" sorts between "/a"
      // and "/a/c", so it is passed over without ending the loop.
      const std::string& p = it->first;
      if (p.compare(0, path.size(), path) != 0) break;
      if (p.size() == path.size() || p[path.size()] == '/') hit.push_back(p);
    }
  }
  // A counter, not a flag: a listener may call set() and start a notification inside this one.
  ++notifying_;
  for (const auto& p : hit) {
    auto it = listeners_.find(p);
    if (it == listeners_.end()) continue;
    if (!it->second.empty()) it->second.notify();
  }
  --notifying_;
}

std::string displayText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  return core::dumpJson(value);
}

}  // namespace a2ui
