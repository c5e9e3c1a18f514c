// Small pieces the WebRTC plugins share when answering their channels.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace plugins::rtc {

// An asynchronous answer of an engine object: a value or an error text.
using Reply = std::function<void(bool ok, engine::Value value, std::string error)>;

// Answers `responder` with the value, or with `code` and the error text.
inline Reply answerWith(std::shared_ptr<engine::Responder> responder, const char* code) {
  return [responder, code](bool ok, engine::Value value, std::string error) {
    if (ok) {
      responder->success(std::move(value));
    } else {
      responder->error(code, error);
    }
  };
}

// The texts of a list argument (one text counts as a list of one).
inline std::vector<std::string> texts(const engine::Value& list) {
  std::vector<std::string> out;
  if (list.isString()) out.push_back(list.asString());
  for (const engine::Value& v : list.asList()) {
    if (v.isString()) out.push_back(v.asString());
  }
  return out;
}

}  // namespace plugins::rtc
