/*
 * Connects the account feature to the shell by registering callbacks; install() itself loads
 * nothing. The shell later calls the slots to wait for, reload or refresh the user, and a session
 * reset runs the step that drops per-user state.
 */
#include "features/account/install.h"

#include "app/app_container.h"
#include "app/home/home_registry.h"
#include "app/nav/session_reset.h"
#include "app/shell/shell_slots.h"
#include "core/state/container.h"
#include "features/account/current_user.h"
#include "features/account/medals.h"
#include "features/account/views/login_page.h"

namespace account {

namespace {

core::Task<void> awaitCurrentUser() {
  // Waits on the provider's own future, whereas reloadCurrentUser asks the same holder for a
  // refresh.
  auto holder = app::appContainer().get(currentUserProvider);
  auto user = holder->future();
  co_await std::move(user);
}

core::Task<void> reloadCurrentUser() {
  auto holder = app::appContainer().get(currentUserProvider);
  auto user = holder->refresh();
  co_await std::move(user);
}

core::Task<void> refreshUserInfo() {
  // Calls the loader directly and not through the provider's holder; callers learn only that it
  // ended or threw.
  auto load = loadCurrentUser();
  co_await std::move(load);
}

}  // namespace

void install() {
  auto& slots = app::shellSlots();
  app::registerSignInPage([](core::Container& container) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<LoginPage>(container);
  });
  slots.awaitCurrentUser = &awaitCurrentUser;
  slots.reloadCurrentUser = &reloadCurrentUser;
  slots.refreshUserInfo = &refreshUserInfo;
  // The user's record and what hangs on it: the task counters and the medal flag.
  app::addSessionResetStep(app::SessionResetStage::currentUser, [](core::Container& c) {
    c.discard(currentUserProvider);
    c.discard(myTaskInfoProvider);
    // Also advances the medal fetch number, so an answer still on its way cannot set the flag
    // again.
    resetBetaTester();
  });
}

}  // namespace account
