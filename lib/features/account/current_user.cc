/*
 * Loads the signed-in user's record and task information. Loading and applying are split:
 * fetchUser only gets the record, applyUser publishes it to core::currentUser and starts the medal
 * load, and both loadCurrentUser and the user provider's holder are built from this pair.
 */
#include "features/account/current_user.h"

#include <stdexcept>

#include "core/session/session.h"
#include "core/text/json_text.h"
#include "features/account/api.h"
#include "features/account/medals.h"

namespace account {

namespace {

core::Task<nlohmann::json> loadTaskInfo() {
  auto request = getMyTaskInfo();
  std::string text = co_await std::move(request);
  nlohmann::json info = core::parseJson(text);
  if (info.is_discarded()) throw std::runtime_error("the task answer is not JSON");
  co_return info;
}

// The answer's user, or an empty record; the session must not have changed meanwhile.
core::Task<proto::User> fetchUser() {
  // Copied before the request: if core::sessionGeneration differs after the wait, the answer
  // belongs to an earlier session and is dropped by the throw before applyUser can publish it.
  const std::int64_t generation = core::sessionGeneration;
  auto request = getUserInfo();
  proto::UserInfoResponse answer = co_await std::move(request);
  if (generation != core::sessionGeneration) {
    throw std::runtime_error("the session changed while the user was loading");
  }
  co_return answer.has_user() ? answer.user() : proto::User();
}

void applyUser(const proto::User& user) {
  core::currentUser = user;
  loadMyMedals();
}

}  // namespace

core::Task<proto::User> loadCurrentUser() {
  auto fetch = fetchUser();
  proto::User user = co_await std::move(fetch);
  applyUser(user);
  co_return user;
}

const core::Provider<CurrentUserHolder> currentUserProvider{
    "currentUserProvider",
    [](core::Container&) { return core::makeHolder<CurrentUserHolder>(&fetchUser, &applyUser); }};

const core::Provider<TaskInfoHolder> myTaskInfoProvider{
    "myTaskInfoProvider",
    [](core::Container&) { return core::makeHolder<TaskInfoHolder>(&loadTaskInfo); }};

}  // namespace account
