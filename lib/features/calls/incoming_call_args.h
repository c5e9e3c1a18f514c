// What the incoming call page is opened with: the call controller's invitations and the
// pending call found at start-up.
#pragma once

#include <string>

#include "core/proto/enums.pb.h"

namespace calls {

struct IncomingCallArgs {
  std::string roomId;
  proto::ChatType chatType = proto::CT_P2P;
  std::string callerId;
  std::string offerJson;
  std::string avatarUrl;
  bool isVideo = false;
};

}  // namespace calls
