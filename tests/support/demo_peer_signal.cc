/*
 * Keeps a single PeerSignalStandin in a function static, so it outlives the install call; each
 * further install replaces it.
 */
#include "tests/support/demo_data.h"
#include "tests/support/standin_peer_signal.h"

namespace standin {

void installPeerSignalDemo(StandinService& service) {
  static std::unique_ptr<PeerSignalStandin> signals;
  signals = std::make_unique<PeerSignalStandin>(service);
}

}  // namespace standin
