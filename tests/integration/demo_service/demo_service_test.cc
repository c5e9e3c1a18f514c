// The demo service that `make run` starts, talked to over 127.0.0.1 as the client talks to
// it (HTTP with JSON and Protocol Buffers bodies, the realtime WebSocket): what was sent
// comes back as the signed-in user's, the list and settings keep what happened, pushes
// follow a short timeline, pictures and files resolve on the service itself, connections the
// client closes are closed, the screens' endpoints answer, and a restarted service carries
// on from its state file.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/proto/common.pb.h"
#include "core/proto/conversation.pb.h"
#include "core/proto/message_call.pb.h"
#include "core/proto/realtime.pb.h"
#include "core/proto/user.pb.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_state.h"
#include "tests/support/loop.h"
#include "tests/support/standin_codes.h"
#include "tests/support/standin_service.h"

namespace {

using nlohmann::json;

// signInByPhone writes this code into the service's table of sent codes itself, so no test has to
// ask for one first.
constexpr char kPhone[] = "13800000000";
constexpr char kCode[] = "246810";
// postProto sends this type with each request; without it send would label the serialised bytes as
// JSON, its default.
constexpr char kProtobufType[] = "application/x-protobuf";
// The connection test repeats its connect-and-leave round this often, so even one socket left
// behind per round would add up to a visible count.
constexpr int kLeakRounds = 12;
// The column is hexadecimal text, so closeWaitSockets reads it in base 16: "08" gives 8, while
// "0A" would give 10.
constexpr int kCloseWait = 8;  // the state column of /proc/net/tcp
constexpr auto kAnswerTimeout = std::chrono::seconds(30);

// What send hands back. When no response arrived, status stays 0 and body stays empty, so a
// comparison with 200 or 404 fails without a separate error flag.
struct Answer {
  int status = 0;
  std::string contentType;
  std::string body;
};

// The client's end: one libsoup session, requests run on the main loop that the service
// also runs on.
class Client {
 public:
  explicit Client(std::string base) : base_(std::move(base)), session_(soup_session_new()) {}
  ~Client() {
    // Aborting first cancels requests still running and closes kept connections; giving up the
    // reference alone would leave that to whoever else still holds the session.
    soup_session_abort(session_);
    g_object_unref(session_);
  }
  // session_ is an owned raw reference, so a copied Client would release it twice.
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Until this is called with a non-empty token, send adds no token header and the client acts as
  // one that has not signed in.
  void setToken(std::string token) { token_ = std::move(token); }

  // `path` relative to the service, or a whole address.
  Answer send(const std::string& method, const std::string& path, const std::string& body = "",
              const std::string& contentType = "application/json") {
    const std::string url = path.rfind("http", 0) == 0 ? path : base_ + path;
    SoupMessage* message = soup_message_new(method.c_str(), url.c_str());
    if (!token_.empty()) {
      soup_message_headers_replace(soup_message_get_request_headers(message), "token",
                                   token_.c_str());
    }
    // A POST gets a body and a content type even when the body is empty, because a protobuf
    // request with nothing set can serialise to zero bytes and must still be marked as protobuf.
    if (!body.empty() || method == "POST") {
      // g_bytes_new copies the text and the message takes its own reference, so ours can be
      // dropped before the request is sent.
      GBytes* bytes = g_bytes_new(body.data(), body.size());
      soup_message_set_request_body_from_bytes(message, contentType.c_str(), bytes);
      g_bytes_unref(bytes);
    }
    struct Pending {
      bool done = false;
      GBytes* bytes = nullptr;
    } pending;
    // Asynchronous out of need: the service answers from the same main loop, so a blocking call
    // here would stop the very loop that has to produce the answer.
    soup_session_send_and_read_async(
        session_, message, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          // A failed request gives null bytes, and done is set all the same, so an error ends the
          // wait at once instead of running into the timeout.
          p->bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
          p->done = true;
        },
        &pending);
    testsupport::runLoopUntil([&] { return pending.done; }, kAnswerTimeout);
    Answer answer;
    answer.status = static_cast<int>(soup_message_get_status(message));
    if (const char* type = soup_message_headers_get_content_type(
            soup_message_get_response_headers(message), nullptr)) {
      answer.contentType = type;
    }
    if (pending.bytes) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(pending.bytes, &size));
      // GLib may return a null pointer for empty data, and the fallback gives assign a valid
      // pointer with length 0.
      answer.body.assign(data ? data : "", size);
      g_bytes_unref(pending.bytes);
    }
    g_object_unref(message);
    return answer;
  }

  // Parsing runs with exceptions off: a body that is not JSON comes back as a discarded value
  // instead of throwing from inside the helper.
  json postJson(const std::string& path, const json& body) {
    const Answer a = send("POST", path, body.dump());
    return json::parse(a.body, nullptr, false);
  }

  // The parse result is not reported. An empty body leaves the fields at their defaults, so
  // callers judge the outcome by the header code or by the number of rows.
  template <class Response>
  Response postProto(const std::string& path, const google::protobuf::Message& request) {
    Response out;
    out.ParseFromString(send("POST", path, request.SerializeAsString(), kProtobufType).body);
    return out;
  }

  // Drops the idle connections, as a client does when it goes away.
  void closeConnections() { soup_session_abort(session_); }

  // For requests that send cannot make, the WebSocket handshake and the form upload. They share
  // this client's connections but not its token header, which send alone adds.
  SoupSession* session() { return session_; }

 private:
  std::string base_;
  // Owned: created with the Client and released in its destructor. It stays usable after
  // closeConnections, which the connection test relies on when it links again afterwards.
  SoupSession* session_;
  std::string token_;
};

// A realtime link of the client: the login frame with the token, binary pushes counted.
class Link {
 public:
  // Runs the loop until the handshake has ended, then listens, then logs in. The token is passed
  // separately because the handshake does not go through Client::send; an empty one gives a link
  // that never logs in.
  Link(Client& client, const std::string& url, const std::string& token) {
    SoupMessage* message = soup_message_new("GET", url.c_str());
    soup_session_websocket_connect_async(
        client.session(), message, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<Link*>(data);
          self->connection_ =
              soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
          self->finished_ = true;
        },
        this);
    testsupport::runLoopUntil([&] { return finished_; }, kAnswerTimeout);
    g_object_unref(message);
    // A refused handshake leaves connection_ null; open() then answers false and the destructor
    // has nothing to release.
    if (!connection_) return;
    // Connected before the login is sent, so no push that follows the login can arrive without a
    // listener.
    g_signal_connect(
        connection_, "message",
        G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
          // Pushes travel as binary protobuf frames; text frames are left out of frames_.
          if (type != SOUP_WEBSOCKET_DATA_BINARY) return;
          gsize size = 0;
          const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
          // The bytes are copied because the GBytes belongs to the signal and need not outlive the
          // handler.
          static_cast<Link*>(data)->frames_.emplace_back(raw, size);
        }),
        this);
    if (!token.empty()) {
      const json login = {{"seq", "1"}, {"cmd", "login"}, {"data", {{"token", token}}}};
      // This only queues the frame, which leaves as the loop runs. Tests that need the login to
      // have arrived therefore wait until webSocketTexts() shows it.
      soup_websocket_connection_send_text(connection_, login.dump().c_str());
    }
  }
  ~Link() {
    if (connection_) {
      // The handler holds a bare pointer to this Link. Should something else keep the connection
      // alive, a later frame would otherwise be written into a destroyed object.
      g_signal_handlers_disconnect_by_data(connection_, this);
      g_object_unref(connection_);
    }
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  bool open() const {
    return connection_ &&
           soup_websocket_connection_get_state(connection_) == SOUP_WEBSOCKET_STATE_OPEN;
  }
  // A proper close: the close frame, answered, then the socket closed.
  void close() {
    // Needs a connection that was opened. Both ends of the close handshake run on this loop, so it
    // has to turn until the state is CLOSED.
    soup_websocket_connection_close(connection_, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    testsupport::runLoopUntil([&] {
      return soup_websocket_connection_get_state(connection_) == SOUP_WEBSOCKET_STATE_CLOSED;
    });
  }
  // The client vanishing: the socket closed with no close frame.
  void drop() {
    // Closing the stream underneath skips the WebSocket handshake, so the service learns of it
    // only from the socket.
    g_io_stream_close(soup_websocket_connection_get_io_stream(connection_), nullptr, nullptr);
  }

  // The pushed messages received, decoded.
  std::vector<proto::PushMessage> pushes() const {
    // Frames are decoded anew on each call and kept in order of arrival, which lets the timeline
    // test pair push i with entry i. A frame that does not parse, has another command or carries
    // another payload type is passed over.
    std::vector<proto::PushMessage> out;
    for (const auto& bytes : frames_) {
      proto::WSMessage frame;
      proto::PushMessage push;
      if (frame.ParseFromString(bytes) && frame.header().cmd() == "push_message" &&
          frame.data().UnpackTo(&push)) {
        out.push_back(push);
      }
    }
    return out;
  }

 private:
  SoupWebsocketConnection* connection_ = nullptr;
  bool finished_ = false;
  // Raw binary frames, copied as they arrive; pushes() decides later which of them count.
  std::vector<std::string> frames_;
};

// Sockets of this process's listening port in CLOSE-WAIT (the peer closed, we did not).
int closeWaitSockets(int port) {
  // The table lists IPv4 sockets of the whole network namespace, not just this process's own,
  // which is why the rows are filtered by port below.
  std::ifstream tcp("/proc/self/net/tcp");
  std::string line;
  std::getline(tcp, line);  // the heading
  int count = 0;
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const std::size_t colon = local.find(':');
    if (colon == std::string::npos) continue;
    // Addresses are written as hex "address:port". For "0100007F:1F90" the text after the colon is
    // 1F90, which is port 8080.
    const int localPort = static_cast<int>(std::strtol(local.c_str() + colon + 1, nullptr, 16));
    // Sockets accepted by the service have its port in the local column. The client's end of the
    // same connection has it in the remote column, so it is not counted.
    if (localPort == port && std::strtol(state.c_str(), nullptr, 16) == kCloseWait) ++count;
  }
  return count;
}

// Feeds the bytes to a pixbuf loader and asks for a picture at the end. Closing is part of the
// test, since data cut short can be accepted by the write and is then refused by the close.
bool decodesAsImage(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool written = gdk_pixbuf_loader_write(
      loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  // Kept as a statement of its own so that it also runs after a failed write: a loader has to be
  // closed before its last reference goes.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  const bool ok = written && closed && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
  g_object_unref(loader);
  return ok;
}

// Whole seconds since the epoch, the unit in which the tests compare message send times.
std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Gives each test a new service with demo data, in the same process as the test. That is why tests
// can reach into the service's state through the standin functions as well as over HTTP.
class DemoServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { start(0); }
  void TearDown() override {
    // Clients go first, so their sessions are aborted while the service they talk to still exists.
    clients_.clear();
    service_.reset();
  }

  // Replaces the running service, and with it every Client handed out so far: references from
  // client() must not be used after this call.
  void start(int port) {
    clients_.clear();
    // The old service has to be gone before the new one is built. Assigning directly would
    // construct the new one first, while the old one still held the port that the restart test
    // wants back.
    service_.reset();
    service_ = std::make_unique<standin::StandinService>(port);
    standin::installDemoData(*service_);
  }

  // The reference stays valid when more clients are added, because the vector moves its pointers
  // and not the Clients. It ends with start() or TearDown().
  Client& client() {
    clients_.push_back(std::make_unique<Client>(service_->baseUrl()));
    return *clients_.back();
  }

  // Signs in, sets the token on the client and returns it. An answer without a token yields an
  // empty string, which the first test checks for.
  std::string signInByPhone(Client& c) {
    // Works because the service shares this process; the program test at the end cannot do this
    // and signs in by e-mail instead.
    standin::sentCodes()[kPhone] = kCode;
    const json answer =
        c.postJson("v1/user/verification-login", {{"mobile", kPhone}, {"captcha", kCode}});
    const std::string token = answer["data"].value("token", "");
    c.setToken(token);
    return token;
  }

  // The second demo account, signed in with a password, so no code has to be planted. Tests use it
  // to check that the accounts stay apart.
  std::string signInByEmail(Client& c) {
    const json answer = c.postJson(
        "v1/user/email-login",
        {{"email", standin::kSecondDemoEmail}, {"password", standin::kSecondDemoPassword}});
    const std::string token = answer["data"].value("token", "");
    c.setToken(token);
    return token;
  }

  // The answer carries the result code and the sequence given to the message. Callers choose msgId
  // so that they can find the message again in the history.
  static proto::MsgSendResponse sendText(Client& c, const std::string& chatId, proto::ChatType type,
                                         const std::string& msgId, const std::string& text) {
    proto::MsgSendRequest request;
    request.set_msgid(msgId);
    request.set_chatid(chatId);
    request.set_chattype(type);
    request.set_contenttype(proto::CONTENT_TYPE_TEXT);
    request.mutable_content()->set_text(text);
    return c.postProto<proto::MsgSendResponse>("v1/msg/send-message", request);
  }

  // Up to five messages, newest first: sequence 0 names no starting point, and the tests read
  // msgs(0) as the latest message.
  static proto::MsgListBySeqResponse newest(Client& c, const std::string& chatId,
                                            proto::ChatType type) {
    proto::MsgListBySeqRequest request;
    request.set_chatid(chatId);
    request.set_chattype(type);
    request.set_sequence(0);
    request.set_size(5);
    return c.postProto<proto::MsgListBySeqResponse>("v1/msg/list-message-by-seq", request);
  }

  // With an empty hash all rows are asked for. With the hash of an earlier answer, an unchanged
  // list comes back without rows, so pass one only when testing that.
  static proto::ConversationListResponse list(Client& c, const std::string& hash = "") {
    proto::ConversationListRequest request;
    request.set_hash(hash);
    return c.postProto<proto::ConversationListResponse>("v1/conversation/list", request);
  }

  // Returns a copy, or nullopt when the chat is not in the list. Callers that dereference it
  // directly depend on the chat being there.
  static std::optional<standin::ConversationEntry> row(const proto::ConversationListResponse& l,
                                                       const std::string& chatId) {
    for (const auto& e : l.conversations()) {
      if (e.chatid() == chatId) return e;
    }
    return std::nullopt;
  }

  // Declared before clients_, so even plain member destruction would take the clients down first.
  std::unique_ptr<standin::StandinService> service_;
  std::vector<std::unique_ptr<Client>> clients_;
};

TEST_F(DemoServiceTest, SentMessageComesBackAsTheSignedInUsersAtTheServersTime) {
  struct Case {
    bool secondAccount;
    const char* chatId;
    proto::ChatType type;
    const char* userId;
    const char* nickname;
  };
  // A direct chat and a group for the first account and a direct chat for the second, so that the
  // sender's id and name are seen to follow the token and not a fixed user.
  for (const Case& k : {Case{false, "100003", proto::CT_P2P, standin::kDemoUserId, "演示用户"},
                        Case{false, "200002", proto::CT_GROUP, standin::kDemoUserId, "演示用户"},
                        Case{true, "110002", proto::CT_P2P, standin::kSecondDemoUserId,
                             standin::kSecondDemoUserName}}) {
    SCOPED_TRACE(k.chatId);
    Client& c = client();
    ASSERT_FALSE((k.secondAccount ? signInByEmail(c) : signInByPhone(c)).empty());
    const proto::MsgListBySeqResponse before = newest(c, k.chatId, k.type);
    ASSERT_GT(before.msgs_size(), 0);
    // Taken before sending; with the now() read afterwards it brackets the time the service stamps
    // on the message. Both bounds are inclusive because the clock counts whole seconds.
    const std::int64_t sentAt = now();
    const auto sent = sendText(c, k.chatId, k.type, std::string("out-") + k.chatId, "刚发的消息");
    ASSERT_EQ(sent.header().code(), proto::CS_SUCCESS);
    // If the newest message had sequence 41, the sent one must get 42: no gap and no reused
    // number.
    EXPECT_EQ(sent.sequence(), before.msgs(0).sequence() + 1) << "numbered after the newest";

    const proto::MsgListBySeqResponse after = newest(c, k.chatId, k.type);
    ASSERT_GT(after.msgs_size(), 0);
    const auto& mine = after.msgs(0);
    EXPECT_EQ(mine.msgid(), std::string("out-") + k.chatId);
    EXPECT_EQ(mine.content().text(), "刚发的消息");
    EXPECT_EQ(mine.sender().senderid(), k.userId);
    EXPECT_EQ(mine.sender().sendernickname(), k.nickname);
    EXPECT_NE(mine.sender().senderavatarurl(), "");
    EXPECT_EQ(mine.position(), "right");
    EXPECT_GE(mine.sendtime(), sentAt);
    EXPECT_LE(mine.sendtime(), now());

    // The conversation list: the chat on top, with the message as preview and its time.
    const auto rows = list(c);
    ASSERT_GT(rows.conversations_size(), 0);
    EXPECT_EQ(rows.conversations(0).chatid(), k.chatId);
    EXPECT_EQ(rows.conversations(0).conversationcontent(), "刚发的消息");
    EXPECT_EQ(rows.conversations(0).msgtime(), mine.sendtime());
  }
  // Each account's messages stay in its own chats.
  Client& first = client();
  signInByPhone(first);
  // The last case above has just written to this chat as the second account, so an empty answer
  // shows separation and not merely an empty chat.
  EXPECT_EQ(newest(first, "110002", proto::CT_P2P).msgs_size(), 0);
}

TEST_F(DemoServiceTest, TheListKeepsWhatTheClientDid) {
  Client& c = client();
  signInByPhone(c);
  const auto start = list(c);
  // These checks make sure that the starting rows differ from what is expected later; if the demo
  // data already had no unread messages here, the test would prove nothing.
  ASSERT_TRUE(row(start, "200001") && row(start, "200001")->unreadcount() > 0);
  ASSERT_EQ(row(start, "200001")->isat(), 1);
  ASSERT_TRUE(row(start, "100005") && row(start, "100005")->nonotify() == 0);
  ASSERT_TRUE(row(start, "100009") && row(start, "100009")->unreadcount() > 0);

  // One call has to clear both the unread count and the mention mark, which are checked separately
  // below.
  c.postJson("v1/conversation/dismiss-notification", {{"chatId", "200001"}});
  c.postJson("v1/friend/no-notify", {{"chatId", "100005"}, {"noNotify", 1}});
  c.postJson("v1/conversation/remove", {{"chatId", "100009"}});
  c.postJson("v1/sticky/add", {{"chatId", "100005"}, {"chatType", 1}});
  // Sent last, so its chat has the latest message and must lead the list, ahead of 100005 although
  // that one was just pinned.
  sendText(c, "100007", proto::CT_P2P, "keep-1", "这条在最上面");

  // Passing the old hash tests the change detection too: had the service thought the list
  // unchanged, no rows would come.
  const auto after = list(c, start.hash());
  ASSERT_GT(after.conversations_size(), 0) << "a changed list is sent again";
  EXPECT_NE(after.hash(), start.hash());
  EXPECT_EQ(row(after, "200001")->unreadcount(), 0);
  EXPECT_EQ(row(after, "200001")->isat(), 0);
  EXPECT_EQ(row(after, "100005")->nonotify(), 1);
  EXPECT_FALSE(row(after, "100009")) << "a removed chat stays removed";
  EXPECT_EQ(after.conversations(0).chatid(), "100007");
  const std::int64_t sentTime = after.conversations(0).msgtime();

  // A refresh answers the same: nothing moves back in time.
  const auto again = list(c);
  EXPECT_EQ(again.conversations(0).chatid(), "100007");
  EXPECT_EQ(again.conversations(0).conversationcontent(), "这条在最上面");
  EXPECT_EQ(again.conversations(0).msgtime(), sentTime);
  // The same request with the current hash, the opposite of the check after the changes.
  EXPECT_EQ(list(c, again.hash()).conversations_size(), 0) << "unchanged: no rows";

  // The chat's settings and the pins agree with the list.
  const json pins = c.postJson("v1/sticky/list", json::object());
  bool pinned = false;
  // The |= gathers over all pins, so the place of the chat among them does not matter.
  for (const auto& p : pins["data"]["sticky"]) pinned |= p.value("chatId", "") == "100005";
  EXPECT_TRUE(pinned);
  proto::UserGetRequest asked;
  asked.set_userid("100005");
  const auto user = c.postProto<proto::UserGetResponse>("v1/user/get-user", asked);
  EXPECT_EQ(user.user().nonotify(), 1);

  // A removed chat comes back with its next message.
  standin::DemoAccount& account = standin::demoAccount(standin::kDemoUserId);
  // Goes straight to the account's state in this process, standing for a message from the other
  // side without needing a link or the timeline.
  proto::MsgListResponseMsgItem incoming =
      standin::messageEntry("back-1", 9999, "我回来了", "100009");
  // Set to the present so that the message is the latest and brings its chat to the top.
  incoming.set_sendtime(now());
  incoming.mutable_sender()->set_sendernickname("周杰");
  standin::recordIncomingDemoMessage(account, "100009", proto::CT_P2P, incoming, false);
  const auto back = list(c);
  EXPECT_EQ(back.conversations(0).chatid(), "100009");
  EXPECT_EQ(back.conversations(0).conversationcontent(), "我回来了");
  // The chat had unread messages at the start; a count of 1 shows that the removal dropped them
  // instead of adding to them.
  EXPECT_EQ(back.conversations(0).unreadcount(), 1) << "only the new message is unread";

  // The second account saw none of it.
  Client& second = client();
  signInByEmail(second);
  const auto theirs = list(second);
  EXPECT_FALSE(row(theirs, "100007"));
  EXPECT_EQ(theirs.conversations(0).chatid(), "210001");
}

TEST_F(DemoServiceTest, PushesFollowAShortTimeline) {
  Client& c = client();
  const std::string token = signInByPhone(c);
  const auto start = list(c);
  ASSERT_TRUE(service_->onWebSocketOpen) << "make run's demo pushes once a client links";
  Link link(c, service_->websocketUrl(), token);
  ASSERT_TRUE(link.open());
  // The link is open before the login is read. Waiting for the text frame makes sure that the
  // service has received the login before anything is pushed.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !service_->webSocketTexts().empty(); }));

  // runDemoTimeline takes the time as an argument, so the test passes chosen moments and never
  // waits for real ones.
  const std::int64_t t0 = now();
  const auto& timeline = standin::demoTimeline();
  ASSERT_FALSE(timeline.empty());
  standin::runDemoTimeline(t0);
  // Counts the entries whose time has come, relying on the timeline being sorted by atSeconds.
  // With entries at 0, 20, 40 and 60, half is 30 and due ends at 2.
  std::size_t due = 0;
  while (due < timeline.size() && timeline[due].atSeconds <= 0) ++due;
  // Halfway: the entries up to then, no more.
  const int half = timeline.back().atSeconds / 2;
  standin::runDemoTimeline(t0 + half);
  while (due < timeline.size() && timeline[due].atSeconds <= half) ++due;
  // Waits for at least the due number; the equality after it then catches a push that came too
  // early.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return link.pushes().size() >= due; }));
  EXPECT_EQ(link.pushes().size(), due);
  EXPECT_LT(due, timeline.size());

  // To the end and long after: every entry once, then nothing (no loop).
  standin::runDemoTimeline(t0 + timeline.back().atSeconds);
  // A hundred times the length of the timeline: one that started over would push again here.
  standin::runDemoTimeline(t0 + 100 * timeline.back().atSeconds);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return link.pushes().size() >= timeline.size(); }));
  // Lets anything still queued arrive, so that a surplus push would be in the count taken next.
  testsupport::drainLoop();
  const auto pushes = link.pushes();
  ASSERT_EQ(pushes.size(), timeline.size());
  int mentions = 0;
  int botAnswers = 0;
  std::vector<std::string> ids;
  for (const auto& p : pushes) {
    ids.push_back(p.msgid());
    for (const auto& at : p.content().at()) mentions += at == standin::kDemoUserId;
    if (p.sender().sendertype() == proto::SENDER_TYPE_BOT && !p.content().buttons().empty()) {
      ++botAnswers;
    }
    EXPECT_GE(p.sendtime(), t0);
  }
  EXPECT_EQ(mentions, 1);
  EXPECT_EQ(botAnswers, 1);
  // std::unique finds only neighbouring duplicates, hence the sort. It works on a separate list of
  // ids, because pushes must keep its order for the pairing below.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "no message pushed twice";

  // Each joined its chat's history and row: preview, one more unread, the mention.
  const auto after = list(c);
  for (std::size_t i = 0; i < timeline.size(); ++i) {
    const auto& entry = timeline[i];
    const auto history = newest(c, entry.chatId, static_cast<proto::ChatType>(entry.chatType));
    bool listed = false;
    for (const auto& m : history.msgs()) listed |= m.msgid() == pushes[i].msgid();
    EXPECT_TRUE(listed) << entry.chatId;
    if (entry.mentionsUser) {
      EXPECT_EQ(row(after, entry.chatId)->isat(), 1);
      // The last record is the newest mention, and its sequence must point to the pushed message
      // itself.
      EXPECT_EQ(row(after, entry.chatId)->atrecords().rbegin()->sequence(), pushes[i].sequence());
    }
  }
  const auto& last = timeline.back();
  EXPECT_EQ(after.conversations(0).chatid(), last.chatId);
  // A search and not an equality, so the preview may hold more than the message text.
  EXPECT_NE(after.conversations(0).conversationcontent().find(last.text), std::string::npos);
  // Expects exactly one new unread message in the last entry's chat. Giving that chat a second
  // counted entry in the timeline means changing this number.
  EXPECT_EQ(after.conversations(0).unreadcount(), row(start, last.chatId)->unreadcount() + 1);
}

TEST_F(DemoServiceTest, TheSecondAccountGetsNoneOfTheFirstsPushes) {
  Client& c = client();
  const std::string token = signInByEmail(c);
  Link link(c, service_->websocketUrl(), token);
  // Without this wait the test could pass merely because the link had not logged in yet.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !service_->webSocketTexts().empty(); }));
  // Far beyond the present, so a timeline that was running for this account would have had entries
  // due.
  standin::runDemoTimeline(now() + 100000);
  testsupport::drainLoop();
  EXPECT_TRUE(link.pushes().empty());
  EXPECT_EQ(standin::demoTimelineNext(), 0) << "the timeline waits for the first account";
}

TEST_F(DemoServiceTest, PicturesAndFilesResolveOnTheService) {
  Client& c = client();
  signInByPhone(c);
  const json distribution =
      json::parse(c.send("GET", "v1/misc/configure-distribution").body, nullptr, false);
  for (const char* key : {"imageUrl", "fileUrl", "videoUrl", "audioUrl"}) {
    // rfind with position 0 matches only at the start, so this is a prefix test; a missing key
    // gives an empty string and fails it.
    EXPECT_EQ(distribution["data"].value(key, "").rfind(service_->baseUrl(), 0), 0u) << key;
  }

  std::vector<std::string> pictures;
  proto::UserInfoResponse me;
  ASSERT_TRUE(me.ParseFromString(c.send("GET", "v1/user/info").body));
  pictures.push_back(me.user().avatarurl());
  const auto rows = list(c);
  for (const auto& e : rows.conversations()) pictures.push_back(e.avatarurl());
  std::string fileUrl;
  std::int64_t fileSize = 0;
  for (const char* chatId : {"200001", "100001", "300004"}) {
    proto::MsgListBySeqRequest request;
    request.set_chatid(chatId);
    // Larger than the page used by newest(), to reach older pictures and files as well.
    request.set_size(200);
    const auto history =
        c.postProto<proto::MsgListBySeqResponse>("v1/msg/list-message-by-seq", request);
    for (const auto& m : history.msgs()) {
      pictures.push_back(m.sender().senderavatarurl());
      // A video message has its still picture in imageurl too, so it is fetched and decoded like
      // the others.
      if (m.contenttype() == proto::CONTENT_TYPE_IMAGE ||
          m.contenttype() == proto::CONTENT_TYPE_EXPRESSION ||
          m.contenttype() == proto::CONTENT_TYPE_VIDEO) {
        pictures.push_back(m.content().imageurl());
      }
      // Address and size are taken from the same message, the first one with a file, so that they
      // can be compared after the download.
      if (m.contenttype() == proto::CONTENT_TYPE_FILE && fileUrl.empty()) {
        fileUrl = m.content().fileurl();
        fileSize = m.content().filesize();
      }
    }
  }
  const json pins = c.postJson("v1/sticky/list", json::object());
  // A pin without a picture adds an empty string, which fails the address check below instead of
  // being skipped.
  for (const auto& p : pins["data"]["sticky"]) pictures.push_back(p.value("avatarUrl", ""));
  std::sort(pictures.begin(), pictures.end());
  // Many messages share an avatar; after sorting and removing duplicates each address is fetched
  // once.
  pictures.erase(std::unique(pictures.begin(), pictures.end()), pictures.end());
  // Guards the loop below, which would pass without checking anything if the lists came back
  // empty.
  ASSERT_GT(pictures.size(), 20u);
  for (const std::string& url : pictures) {
    SCOPED_TRACE(url);
    ASSERT_EQ(url.rfind(service_->baseUrl(), 0), 0u);
    // GIF addresses are asked for as JPEG through the query, while the probe below uses the plain
    // address.
    const Answer a = c.send("GET", url + (url.ends_with(".gif") ? "?imageView2/2/format/jpg" : ""));
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(decodesAsImage(a.body));
    EXPECT_EQ(c.send("HEAD", url).status, 200) << "the client's probe";
  }
  ASSERT_FALSE(fileUrl.empty());
  const Answer file = c.send("GET", fileUrl);
  EXPECT_EQ(file.status, 200);
  // The size announced in the message must match the bytes actually served.
  EXPECT_EQ(static_cast<std::int64_t>(file.body.size()), fileSize);
  EXPECT_EQ(c.send("GET", service_->baseUrl() + "cdn/image/unknown.png").status, 404);
}

TEST_F(DemoServiceTest, ConnectionsTheClientClosesAreClosed) {
  const int port = service_->port();
  // One sign-in serves all rounds; the clients inside the loop are given the token directly.
  const std::string token = signInByPhone(client());
  const std::string avatar = service_->baseUrl() + "cdn/image/demo/avatars/100001.png";
  for (int round = 0; round < kLeakRounds; ++round) {
    // Local to the round, not from client(), so that it is destroyed when the round ends.
    Client c(service_->baseUrl());
    c.setToken(token);
    EXPECT_EQ(c.send("HEAD", avatar).status, 200);
    c.closeConnections();
    Client d(service_->baseUrl());
    d.setToken(token);
    EXPECT_EQ(d.send("GET", avatar).status, 200);
    list(d);
    EXPECT_EQ(d.send("GET", "v1/nothing/here").status, 404);
    d.closeConnections();
    // Links are declared after the client whose session they use, so they are destroyed before it.
    Link closing(d, service_->websocketUrl(), token);
    ASSERT_TRUE(closing.open());
    closing.close();
    // A client that goes away after its login, without a close frame.
    const std::size_t texts = service_->webSocketTexts().size();
    Link dropped(d, service_->websocketUrl(), token);
    ASSERT_TRUE(dropped.open());
    ASSERT_TRUE(
        testsupport::runLoopUntil([&] { return service_->webSocketTexts().size() > texts; }));
    dropped.drop();
    d.closeConnections();
  }
  // The server has seen every close once the loop has run; none is left half-open.
  testsupport::runLoopUntil(
      [&] { return closeWaitSockets(port) == 0 && service_->openWebSockets() == 0; },
      std::chrono::seconds(20));
  // Asserted separately from the wait, so that a timeout reports how many sockets were left.
  EXPECT_EQ(closeWaitSockets(port), 0);
  EXPECT_EQ(service_->openWebSockets(), 0);
}

TEST_F(DemoServiceTest, TheScreensEndpointsAnswer) {
  Client& c = client();
  signInByPhone(c);
  proto::FriendRequestListRequest requests;
  requests.mutable_pagination()->set_page(1);
  requests.mutable_pagination()->set_size(20);
  const auto mine =
      c.postProto<proto::FriendRequestListResponse>("v1/friend/request-list", requests);
  EXPECT_EQ(mine.header().code(), proto::CS_SUCCESS);
  EXPECT_GT(mine.friendrequests_size(), 0);
  EXPECT_GT(mine.nothandletotal(), 0);
  Client& second = client();
  signInByEmail(second);
  const auto theirs =
      second.postProto<proto::FriendRequestListResponse>("v1/friend/request-list", requests);
  EXPECT_EQ(theirs.header().code(), proto::CS_SUCCESS);
  ASSERT_GT(theirs.friendrequests_size(), 0);
  // Both accounts send the same request, so different senders show that the answer depends on the
  // token.
  EXPECT_NE(theirs.friendrequests(0).senderid(), mine.friendrequests(0).senderid());

  EXPECT_EQ(c.postJson("v1/friend/apply", {{"chatId", "100040"}, {"chatType", 1}, {"remark", ""}})
                .value("code", 0),
            1);

  proto::ButtonReportRequest report;
  report.set_msgid("demo-buttons-300001-10001");
  report.set_chatid(standin::kWeatherBot);
  report.set_chattype(proto::CT_BOT);
  report.set_value("tomorrow");
  EXPECT_EQ(
      c.postProto<proto::common::ThinResponse>("v1/msg/button-report", report).header().code(),
      proto::CS_SUCCESS);

  const json share =
      c.postJson("v1/share/create", {{"chatId", "200001"}, {"chatType", 2}, {"chatName", "栎桥"}});
  ASSERT_EQ(share.value("code", 0), 1);
  const json data = share["data"];
  // dump() turns ts into text, so a number such as 1700000000 is sent as the string "1700000000".
  const json info =
      c.postJson("v1/share/info", {{"key", data.value("key", "")}, {"ts", data["ts"].dump()}});
  // The answer uses chat_id and chat_type, while the request that created the share used chatId
  // and chatType.
  EXPECT_EQ(info["data"]["share"].value("chat_id", ""), "200001");
  EXPECT_EQ(info["data"]["share"].value("chat_type", 0), 2);
  const Answer card =
      c.send("GET", service_->baseUrl() + "cdn/image/" + data.value("imageKey", ""));
  EXPECT_TRUE(decodesAsImage(card.body));

  // The object store: a token, the region query, a form upload, and the upload served back.
  const json token = json::parse(c.send("GET", "v1/misc/qiniu-token").body, nullptr, false);
  const std::string uploadToken = token["data"].value("token", "");
  ASSERT_FALSE(uploadToken.empty());
  // The access key is the part before the first colon: "abc:def:ghi" gives "abc".
  const std::string accessKey = uploadToken.substr(0, uploadToken.find(':'));
  const json region = json::parse(
      c.send("GET", service_->baseUrl() + "v4/query?ak=" + accessKey + "&bucket=larkbay-media")
          .body,
      nullptr, false);
  EXPECT_FALSE(region.is_discarded());
  SoupMultipart* form = soup_multipart_new(SOUP_FORM_MIME_TYPE_MULTIPART);
  soup_multipart_append_form_string(form, "token", uploadToken.c_str());
  soup_multipart_append_form_string(form, "key", "up/hello.txt");
  // No copy is made, as the literal lives for the whole run. strlen counts UTF-8 bytes, 6 for
  // these two characters.
  GBytes* bytes = g_bytes_new_static("你好", strlen("你好"));
  soup_multipart_append_form_file(form, "file", "hello.txt", "text/plain", bytes);
  g_bytes_unref(bytes);
  // The form is posted to the service's root address. No token header is set here; the upload
  // token travels as a form field.
  SoupMessage* upload = soup_message_new_from_multipart(service_->baseUrl().c_str(), form);
  soup_multipart_free(form);
  bool uploaded = false;
  soup_session_send_and_read_async(
      c.session(), upload, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* s, GAsyncResult* r, gpointer done) {
        GBytes* b = soup_session_send_and_read_finish(SOUP_SESSION(s), r, nullptr);
        if (b) g_bytes_unref(b);
        *static_cast<bool*>(done) = true;
      },
      &uploaded);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return uploaded; }));
  EXPECT_EQ(soup_message_get_status(upload), SOUP_STATUS_OK);
  // Released only now because the status above is read from the message.
  g_object_unref(upload);
  // The key given in the form becomes the path below cdn/file/, and the bytes must come back
  // unchanged.
  EXPECT_EQ(c.send("GET", service_->baseUrl() + "cdn/file/up/hello.txt").body, "你好");
}

TEST_F(DemoServiceTest, ARestartedServiceCarriesOnFromItsStateFile) {
  testsupport::TempDir dir;
  const std::string stateFile = dir.file("demo.json");
  const int port = service_->port();
  std::string firstToken;
  std::string secondToken;
  {
    Client& c = client();
    firstToken = signInByPhone(c);
    sendText(c, "100003", proto::CT_P2P, "before-restart", "重启前发的");
    c.postJson("v1/friend/no-notify", {{"chatId", "200003"}, {"noNotify", 1}});
    c.postJson("v1/sticky/delete", {{"chatId", "100001"}, {"chatType", 1}});
    Client& s = client();
    secondToken = signInByEmail(s);
    sendText(s, "110001", proto::CT_P2P, "second-before", "第二个账号的");
    // Any position other than 0 would do: a new service starts at 0, so the value read back can
    // only come from the file.
    standin::setDemoTimelineNext(2);
    std::string error;
    // Has to be saved before start(), which destroys this service and installs the demo data
    // again.
    ASSERT_TRUE(standin::saveDemoState(stateFile, &error)) << error;
  }
  struct stat written {};
  ASSERT_EQ(stat(stateFile.c_str(), &written), 0);
  // The mask keeps the permission bits of group and others: 0600 gives 0 and passes, while 0644
  // gives 044 and fails.
  EXPECT_EQ(written.st_mode & 077, 0u) << "it holds the signed-in tokens";
  start(port);
  std::string error;
  // Loaded after start() has installed the demo data, so that the saved state has the last word.
  ASSERT_TRUE(standin::loadDemoState(stateFile, &error)) << error;
  EXPECT_EQ(service_->port(), port);
  EXPECT_EQ(standin::demoTimelineNext(), 2);

  Client& c = client();
  // No new sign-in: the token from before the restart is used again.
  c.setToken(firstToken);
  // Only the header matters here; protobuf parsing passes over the fields that this smaller type
  // does not know.
  proto::common::ThinResponse info;
  ASSERT_TRUE(info.ParseFromString(c.send("GET", "v1/user/info").body));
  EXPECT_EQ(info.header().code(), proto::CS_SUCCESS) << "the signed-in token still counts";
  const auto history = newest(c, "100003", proto::CT_P2P);
  ASSERT_GT(history.msgs_size(), 0);
  EXPECT_EQ(history.msgs(0).msgid(), "before-restart");
  EXPECT_EQ(history.msgs(0).sender().senderid(), standin::kDemoUserId);
  const auto rows = list(c);
  EXPECT_EQ(rows.conversations(0).chatid(), "100003");
  EXPECT_EQ(row(rows, "200003")->nonotify(), 1);
  const json pins = c.postJson("v1/sticky/list", json::object());
  for (const auto& p : pins["data"]["sticky"]) EXPECT_NE(p.value("chatId", ""), "100001");
  const auto next = sendText(c, "100003", proto::CT_P2P, "after-restart", "重启后发的");
  // Numbering goes on from the restored history and does not begin again from the demo data.
  EXPECT_EQ(next.sequence(), history.msgs(0).sequence() + 1);

  Client& s = client();
  s.setToken(secondToken);
  EXPECT_EQ(newest(s, "110001", proto::CT_P2P).msgs(0).msgid(), "second-before");
  EXPECT_EQ(list(s).conversations(0).chatid(), "110001");

  // A broken file is refused, not half taken.
  std::ofstream(stateFile)
      << "{\"format\": 1, \"accounts\": {\"10001\": {\"conversations\": [1]}}}";
  // The file is valid JSON but has a bare number where a conversation belongs, so the refusal must
  // come from checking its shape.
  EXPECT_FALSE(standin::loadDemoState(stateFile, &error));
  // The state loaded earlier has to be untouched after the refusal.
  EXPECT_EQ(list(c).conversations(0).chatid(), "100003");
}

// The program itself: --port and --state, the state saved when it is stopped.
TEST(DemoServiceProgram, KeepsItsPortAndDataOverARestart) {
  const char* binDir = std::getenv("LARKBAY_BIN_DIR");
  if (!binDir) GTEST_SKIP() << "LARKBAY_BIN_DIR is not set";
  const std::string program = std::string(binDir) + "/larkbay-standin";
  testsupport::TempDir dir;
  const std::string stateFile = dir.file("state.json");
  // A free port: one the system hands out, given back at once.
  int port = 0;
  {
    // The probe is destroyed at the end of this block, which frees its port before the program is
    // started on it.
    standin::StandinService probe;
    port = probe.port();
  }
  // One life of the program: start it, wait for its address, let use talk to it, stop it and check
  // its exit. A failed ASSERT inside use leaves only use, so the program is still stopped
  // afterwards.
  auto run = [&](auto&& use) {
    const std::string portText = std::to_string(port);
    gchar* argv[] = {const_cast<gchar*>(program.c_str()),   const_cast<gchar*>("--port"),
                     const_cast<gchar*>(portText.c_str()),  const_cast<gchar*>("--state"),
                     const_cast<gchar*>(stateFile.c_str()), nullptr};
    GPid pid = 0;
    gint out = -1;
    GError* error = nullptr;
    // DO_NOT_REAP_CHILD leaves the child to us; otherwise GLib would collect it and waitpid below
    // could not read its exit status.
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                         nullptr, &pid, nullptr, &out, nullptr, &error))
        << (error ? error->message : "");
    // Reading up to the newline holds the test back until the program has printed its address. An
    // end of output stops the loop too, and the comparison then fails.
    std::string first;
    char ch = 0;
    while (read(out, &ch, 1) == 1 && ch != '\n') first += ch;
    EXPECT_EQ(first, "http://127.0.0.1:" + portText + "/");
    use(first);
    kill(pid, SIGTERM);
    int status = 0;
    // Waiting for the exit matters beyond the status: the next run needs the state file written
    // and the port free.
    waitpid(pid, &status, 0);
    g_spawn_close_pid(pid);
    close(out);
    // A program ended by the signal itself would fail WIFEXITED, so this requires that it handles
    // SIGTERM and leaves with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };
  // Outlives both runs: the first one fills it, the second one uses it without signing in.
  std::string token;
  run([&](const std::string& base) {
    Client c(base);
    // The codes it "sends" live in that process: the e-mail account signs in there.
    const json answer = c.postJson(
        "v1/user/email-login",
        {{"email", standin::kSecondDemoEmail}, {"password", standin::kSecondDemoPassword}});
    token = answer["data"].value("token", "");
    ASSERT_FALSE(token.empty());
    c.setToken(token);
    proto::MsgSendRequest request;
    request.set_msgid("program-1");
    request.set_chatid("110003");
    request.set_chattype(proto::CT_P2P);
    request.set_contenttype(proto::CONTENT_TYPE_TEXT);
    request.mutable_content()->set_text("关掉之前");
    EXPECT_EQ(c.postProto<proto::MsgSendResponse>("v1/msg/send-message", request).header().code(),
              proto::CS_SUCCESS);
  });
  run([&](const std::string& base) {
    Client c(base);
    // The token and the message can be known to this new process only through the state file.
    c.setToken(token);
    proto::MsgListBySeqRequest request;
    request.set_chatid("110003");
    request.set_chattype(proto::CT_P2P);
    const auto history =
        c.postProto<proto::MsgListBySeqResponse>("v1/msg/list-message-by-seq", request);
    ASSERT_GT(history.msgs_size(), 0);
    EXPECT_EQ(history.msgs(0).msgid(), "program-1");
    EXPECT_EQ(history.msgs(0).sender().sendernickname(), standin::kSecondDemoUserName);
  });
}

}  // namespace
