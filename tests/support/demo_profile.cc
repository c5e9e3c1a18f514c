#include "tests/support/demo_data.h"
#include "tests/support/standin_profile.h"
#include "tests/support/standin_service.h"

namespace standin {

// The avatar and nickname edits, the profile save and the task information (first changes
// earn the reward notice). The user's info and data stay the account demo's.
void installProfileDemo(StandinService& service) {
  static ProfileStandin* profile = nullptr;
  delete profile;
  profile = new ProfileStandin(service, ProfileRecord{}, {.ownUserRecord = false});
}

}  // namespace standin
