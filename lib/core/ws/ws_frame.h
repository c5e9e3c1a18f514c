// One frame that arrived on the realtime link: the server pushes binary frames; a text
// frame is passed on as it came, for the receiver to judge.
#pragma once

#include <string>

namespace core {

struct WsFrame {
  bool binary = false;
  std::string data;
};

}  // namespace core
