#include "core/api/quiet_post.h"

#include <exception>
#include <utility>

#include "core/api/api_client.h"

namespace core {

Task<std::string> postJsonOrEmpty(std::string path, nlohmann::ordered_json body) {
  return postJsonOrEmpty(ApiClient::instance().json(), std::move(path), std::move(body));
}

Task<std::string> postJsonOrEmpty(ApiHttpClient& client, std::string path,
                                  nlohmann::ordered_json body) {
  try {
    auto request = client.postJson(path, std::move(body));
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (...) {
    logApiError(std::current_exception());
  }
  co_return std::string();
}

}  // namespace core
