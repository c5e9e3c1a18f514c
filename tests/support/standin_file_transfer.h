// The stand-in's direct-transfer signalling: v1/user/clients answered from the WebSocket
// logins of the asking user, and v1/file/{offer,answer,send,reply,disconnect,candidate}
// relayed as "file_send_message" pushes to the named device, or to every device of the
// addressee when the body's deviceId is empty. The poster is the login of the request's
// token; `sendDid` is its Device-Id header. A request to nobody online answers code 0
// "对方不在线".
//
//   standin::FileTransferStandin transfer(service);   // after any fixed clients list
#pragma once

#include <string>

namespace standin {

class StandinService;

inline constexpr char kFileSendCommand[] = "file_send_message";

class FileTransferStandin {
 public:
  explicit FileTransferStandin(StandinService& service);
};

}  // namespace standin
