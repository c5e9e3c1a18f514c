// The user's medals: the beta-tester flag follows whether one of them is "内测用户".
#pragma once

namespace account {

// Returns at once; the flag is set when the answer arrives: true exactly when a medal is
// named "内测用户". A failure changes nothing. Only the latest fetch counts: an answer of an
// earlier fetch, or of an earlier session, is dropped.
void loadMyMedals();

// The process-wide beta-tester flag; false until a medal list says otherwise.
bool isBetaTester();
void setBetaTester(bool on);

// Sign-out: the flag goes back to false and a fetch still on its way changes nothing, so
// the next account does not inherit the last one's beta access.
void resetBetaTester();

}  // namespace account
