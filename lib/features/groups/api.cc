/*
 * Sends the two requests behind group creation through the shared API client, the creation as a
 * protobuf message and the category lookup as a JSON GET. Neither function is a coroutine: each
 * hands the client's task straight to its caller, who awaits it.
 */
#include "features/groups/api.h"

#include <utility>

#include "core/api/api_client.h"
#include "core/proto/group.pb.h"

namespace groups {

namespace {

constexpr char kCreateGroupPath[] = "v1/group/create-group";
constexpr char kGroupCategoryPath[] = "v1/group/category";

}  // namespace

core::Task<proto::GroupCreateResponse> createGroup(std::string name, std::string introduction,
                                                   std::string avatarUrl, std::string category,
                                                   std::int64_t categoryId) {
  proto::GroupCreateRequest request;
  request.set_name(std::move(name));
  request.set_introduction(std::move(introduction));
  request.set_avatarurl(std::move(avatarUrl));
  request.set_category(std::move(category));
  request.set_categoryid(categoryId);
  // The request is moved into the call because this local is gone once the function returns its
  // task.
  return core::ApiClient::instance().protobuf().postMessage<proto::GroupCreateResponse>(
      kCreateGroupPath, std::move(request));
}

core::Task<std::string> getGroupCategories() {
  return core::ApiClient::instance().json().getJson(kGroupCategoryPath);
}

}  // namespace groups
