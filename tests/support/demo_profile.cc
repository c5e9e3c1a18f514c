#include "tests/support/demo_data.h"
#include "tests/support/standin_profile.h"
#include "tests/support/standin_service.h"

namespace standin {

// The avatar and nickname edits, the profile save and each account's task information
// (first changes earn the reward notice): the nickname was changed once already, the avatar
// and the raffle are open. The user's info and data stay the account demo's.
void installProfileDemo(StandinService& service) {
  static ProfileStandin* profile = nullptr;
  delete profile;
  ProfileRecord record;
  record.nicknameEditNumber = 1;
  profile = new ProfileStandin(service, std::move(record),
                               {.ownUserRecord = false,
                                .accounts = demoAccounts(),
                                .raffleTimes = &demoRaffleTimes});
}

}  // namespace standin
