/*
 * Registers HTTP handlers that let one logged-in device signal another through the service. Each
 * request's token is matched to a WebSocket login, which gives the poster's user id. A relay then
 * builds a protobuf signal from the JSON body and pushes it to the addressee's matching logins,
 * while the poster gets only an envelope back. The handlers keep no state of their own: who is
 * online is read from the service's logins on every request, so a login has to exist before a
 * signal can reach it.
 */
#include "tests/support/standin_file_transfer.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "core/proto/realtime.pb.h"
#include "core/proto/user.pb.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

using json = nlohmann::json;

// Both refusals carry the same code, so a client can tell them apart only by the msg.
constexpr int kNotSignedIn = 0;
constexpr int kPeerOffline = 0;

// The empty token is turned away first, so that it can't match a login which has no token itself.
std::optional<SocketLogin> posterOf(const StandinService& service, const RecordedRequest& r) {
  const std::string token = r.header("token");
  if (token.empty()) return std::nullopt;
  for (const auto& login : service.socketLogins()) {
    if (login.token == token) return login;
  }
  return std::nullopt;
}

// A missing key and a value of another type both read as empty text; a JSON number 1 is therefore
// not the "1" that isAccept is compared with.
std::string field(const json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Which of a request's parties a signal names in userId and chatId.
enum class Parties { posterInUserId, posterInChatId };

struct Relay {
  const char* path;
  const char* typ;
  Parties parties;
  // The body key whose text is the push's data; null: built by `data`.
  const char* dataKey;
};

void relay(StandinService& service, const Relay& r) {
  StandinService* target = &service;
  service.on("POST", r.path, [target, r](const RecordedRequest& request) {
    Reply reply;
    const auto poster = posterOf(*target, request);
    if (!poster) {
      reply.body = jsonEnvelope(nullptr, kNotSignedIn, "未登录");
      return reply;
    }
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
      reply.status = kBadRequest;
      return reply;
    }
    const std::string addressee = field(body, "userId");
    const std::string device = field(body, "deviceId");
    proto::FileSend signal;
    // If u1 posts an offer to u2, the signal has userId u1 and chatId u2. When u2 posts the answer
    // to u1, the roles swap and the signal again has userId u1 and chatId u2, so both directions
    // name the same pair.
    const bool posterFirst = r.parties == Parties::posterInUserId;
    signal.set_userid(posterFirst ? poster->userId : addressee);
    signal.set_chatid(posterFirst ? addressee : poster->userId);
    signal.set_chattype(proto::CT_P2P);
    signal.set_typ(r.typ);
    if (r.dataKey) {
      signal.set_data(field(body, r.dataKey));
    } else {  // reply: the accepted items, or "0"
      signal.set_data(field(body, "isAccept") == "1" ? field(body, "fileData") : "0");
    }
    signal.set_senddid(request.header("device-id"));
    signal.set_sessionid(field(body, "sessionId"));
    // One predicate serves both the online check and the push, so the two agree on which logins
    // count.
    auto addressed = [&](const SocketLogin& login) {
      return login.userId == addressee && (device.empty() || login.deviceId == device);
    };
    bool online = false;
    for (const auto& login : target->socketLogins()) online = online || addressed(login);
    if (!online) {
      reply.body = jsonEnvelope(nullptr, kPeerOffline, "对方不在线");
      return reply;
    }
    target->pushBinaryTo(addressed, pushes::frame(kFileSendCommand, signal));
    reply.body = jsonEnvelope(nullptr);
    return reply;
  });
}

}  // namespace

FileTransferStandin::FileTransferStandin(StandinService& service) {
  StandinService* target = &service;
  service.on("GET", "v1/user/clients", [target](const RecordedRequest& request) {
    Reply reply;
    reply.contentType = kProtobuf;
    proto::UserClientsResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    // An unknown token still gets a success header, with an empty list. A known one gets its own
    // login back among the user's others.
    if (const auto asker = posterOf(*target, request)) {
      for (const auto& login : target->socketLogins()) {
        if (login.userId != asker->userId) continue;
        auto* client = answer.add_wsuserlogindata();
        client->set_userid(login.userId);
        client->set_token(login.token);
        client->set_platform(login.platform);
        client->set_deviceid(login.deviceId);
        client->set_logintime(login.loginTime);
      }
    }
    reply.body = answer.SerializeAsString();
    return reply;
  });
  const Relay relays[] = {
      {"v1/file/offer", "offer", Parties::posterInUserId, "description"},
      {"v1/file/send", "send", Parties::posterInUserId, "fileData"},
      {"v1/file/answer", "answer", Parties::posterInChatId, "description"},
      {"v1/file/reply", "reply", Parties::posterInChatId, nullptr},
      {"v1/file/disconnect", "disconnect", Parties::posterInChatId, "sessionId"},
      {"v1/file/candidate", "candidate", Parties::posterInUserId, "data"},
  };
  // Each handler copies its row, because this array is gone once the constructor returns.
  for (const auto& r : relays) relay(service, r);
}

}  // namespace standin
