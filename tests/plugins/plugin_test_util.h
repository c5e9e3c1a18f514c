// Calls a plugin channel from the application side and waits for the answer.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/method_channel.h"
#include "tests/support/loop.h"

namespace plugintest {

inline engine::MethodResult call(engine::MethodChannel& channel, const std::string& method,
                                 engine::Value args = {}) {
  std::optional<engine::MethodResult> result;
  channel.invokeMethod(method, std::move(args), [&](const engine::MethodResult& r) { result = r; });
  if (!testsupport::runLoopUntil([&] { return result.has_value(); })) {
    ADD_FAILURE() << "no answer to " << method;
    return engine::MethodResult::failure("timeout", "no answer");
  }
  return *result;
}

// Answers value or fails the test with the error.
inline engine::Value value(engine::MethodChannel& channel, const std::string& method,
                           engine::Value args = {}) {
  engine::MethodResult r = call(channel, method, std::move(args));
  EXPECT_TRUE(r.ok()) << method << ": " << r.error().code << " " << r.error().message;
  return r.value();
}

}  // namespace plugintest
