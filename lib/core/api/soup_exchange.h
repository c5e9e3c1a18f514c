// One HTTP exchange on a libsoup session, read whole: the client code of the API, the
// object store and the developer test events share it, each with a session of its own.
//
//   SoupMessage* message = soup_message_new("POST", url);     // the caller's reference
//   core::SoupAnswer answer = co_await core::sendAndRead(session, message, cancel);
//   // answer.status is any status; the message's response headers are readable now
//
// A cancelled token ends it with core::Cancelled (the token's reason); a transport failure
// (no server, a broken connection, a time-out of the session) with TransportError. Main loop
// only.
#pragma once

#include <stdexcept>
#include <string>

#include "core/async/cancel_token.h"
#include "core/async/task.h"

typedef struct _SoupSession SoupSession;
typedef struct _SoupMessage SoupMessage;

namespace core {

struct SoupAnswer {
  int status = 0;
  std::string body;
};

class TransportError : public std::runtime_error {
 public:
  TransportError(const std::string& message, bool connectionFailed)
      : std::runtime_error(message), connectionFailed_(connectionFailed) {}
  // The server could not be reached or the connection broke (no route, refused, lookup,
  // time-out), as opposed to a failure inside the exchange (TLS, a bad answer).
  bool connectionFailed() const { return connectionFailed_; }

 private:
  bool connectionFailed_;
};

// The message keeps the caller's reference; the exchange holds one more until it ends.
Task<SoupAnswer> sendAndRead(SoupSession* session, SoupMessage* message, CancelToken cancel);

}  // namespace core
