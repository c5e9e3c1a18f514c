// The stand-in's v1/menu/event (JSON): a quick-menu button's event push. Each entry id
// can be answered with its own envelope code and message, or with an HTTP failure; the
// default answer is code 1. The bodies that arrived are kept in order. The state lives as
// long as the handler, so the object may go away first.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kMenuEventPath[] = "v1/menu/event";

class MenuEventStandin {
 public:
  explicit MenuEventStandin(StandinService& service);

  // Entry `id` is answered with this envelope code and `msg`.
  void answer(std::int64_t id, int code, const std::string& msg);
  // While not 0 (for every entry), the endpoint answers this HTTP status with an empty body.
  void setHttpStatus(int status);

  // The decoded bodies, oldest first.
  std::vector<nlohmann::json> bodies() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
