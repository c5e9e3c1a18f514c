#include "tests/support/demo_data.h"
#include "tests/support/standin_file_transfer.h"
#include "tests/support/standin_service.h"

namespace standin {

// Direct transfer for `make run`: the online clients are the WebSocket logins (the client,
// and the second device and the friend that scripts/run-client.sh starts as transfer_peer),
// and the transfer signalling is relayed between them. Installed after the devices demo and
// the peer-signal demo, whose fixed list and broadcast candidate relay it replaces.
void installFileTransferDemo(StandinService& service) {
  static FileTransferStandin* transfer = nullptr;
  delete transfer;
  transfer = new FileTransferStandin(service);
}

}  // namespace standin
