// The bot requests on the Protocol Buffers client that raise every failure (transport,
// HTTP status, unreadable bytes) to their caller as BotRequestError naming the path.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "core/api/api_client.h"
#include "core/async/task.h"
#include "features/bots/api.h"

namespace bots {

template <class R, class Q>
core::Task<R> postBotMessage(std::string path, Q request) {
  std::string failure;
  try {
    auto exchange =
        core::ApiClient::instance().protobuf().postMessage<R>(path, std::move(request));
    R answer = co_await std::move(exchange);
    co_return answer;
  } catch (const std::exception& e) {
    failure = path + " failed: " + e.what();
  }
  throw BotRequestError(failure);
}

}  // namespace bots
