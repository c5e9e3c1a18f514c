// The user's medals: the beta-tester flag follows whether one of them is "内测用户".
#pragma once

namespace account {

// Returns at once; the flag is set when the answer arrives. A failure changes nothing.
void loadMyMedals();

// The process-wide beta-tester flag; false until a medal list says otherwise.
bool isBetaTester();
void setBetaTester(bool on);

}  // namespace account
