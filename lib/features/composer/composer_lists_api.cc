/*
 * Each coroutine posts one bot id through the shared Protocol Buffers client and hands the decoded
 * reply to whoever awaits it.
 */
#include "features/composer/composer_lists_api.h"

#include <utility>

#include "core/api/api_client.h"

namespace composer {

namespace {
constexpr char kInstructionListPath[] = "v1/instruction/list";
constexpr char kMenuListPath[] = "v1/menu/list";
}  // namespace

// The id is taken by value, so it lives in the coroutine's frame and the caller's string need not
// outlast the call.
core::Task<proto::InstructionListResponse> listInstructions(std::string botId) {
  proto::InstructionListRequest request;
  request.set_botid(std::move(botId));
  std::string path = kInstructionListPath;
  auto call = core::ApiClient::instance().protobuf().postMessage<proto::InstructionListResponse>(
      std::move(path), std::move(request));
  // Nothing here catches, so a failed request is rethrown to the awaiting caller.
  proto::InstructionListResponse answer = co_await std::move(call);
  co_return answer;
}

core::Task<proto::MenuListResponse> listMenus(std::string botId) {
  proto::MenuListRequest request;
  request.set_botid(std::move(botId));
  std::string path = kMenuListPath;
  auto call = core::ApiClient::instance().protobuf().postMessage<proto::MenuListResponse>(
      std::move(path), std::move(request));
  proto::MenuListResponse answer = co_await std::move(call);
  co_return answer;
}

}  // namespace composer
