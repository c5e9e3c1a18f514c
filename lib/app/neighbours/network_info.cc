#include "app/neighbours/network_info.h"

namespace app {

NetworkInfoSlot& networkInfoSlot() {
  static NetworkInfoSlot slot;
  return slot;
}

}  // namespace app
