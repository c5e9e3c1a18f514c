// The stand-in's v1/live/cancel, refuse, hang_up and failed: each request is recorded and
// answered with the usual envelope, code 1 unless a test sets another for that path.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace standin {

class StandinService;

class LiveEndingsStandin {
 public:
  explicit LiveEndingsStandin(StandinService& service);

  struct Request {
    std::string path;  // "v1/live/cancel", ...
    nlohmann::json body;
    std::string deviceId;  // the Device-Id header
  };
  const std::vector<Request>& requests() const;
  std::vector<Request> requestsTo(const std::string& path) const;
  // The answer of `path` from now on.
  void answer(const std::string& path, int code, const std::string& msg);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
