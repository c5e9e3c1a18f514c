/*
 * Registers handlers on a StandinService that check and bind an address, list the devices, drop
 * one and cancel the account. The handlers share one State, which the object owns and they reach
 * through weak pointers, so a request after its destruction gets a 503. A POST runs through serve,
 * which picks the scripted answer or the endpoint's rule and then adds the path's delay. The
 * setters change the same State, so they take effect from the next request on. Codes come from
 * sentCodes(), which has to hold an entry for the address before a check, bind or cancellation can
 * succeed.
 */
#include "tests/support/standin_profile_bind.h"

#include <map>

#include "tests/support/standin_codes.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"
#include "tests/support/standin_wire.h"

namespace standin {

namespace {

using json = nlohmann::json;

// Goes into the `code` of the JSON body, not into the HTTP status; an accepted request carries 1
// there.
constexpr int kBindRefused = 0;
constexpr int kUnavailable = 503;

// The protobuf answer of v1/user/clients.
std::string clientsAnswer(const std::vector<StandinDevice>& devices) {
  // The header is built in a string of its own because an embedded message is written as a length
  // followed by its finished bytes. The device records below follow the same pattern. With no
  // devices the answer is the header alone.
  std::string header;
  putVarintField(header, 2, kStatusSuccess);
  std::string out;
  putBytesField(out, 1, header);
  for (const auto& d : devices) {
    std::string record;
    putBytesField(record, 1, d.userId);
    putBytesField(record, 2, d.token);
    putBytesField(record, 3, d.platform);
    putBytesField(record, 4, d.deviceId);
    putVarintField(record, 5, static_cast<std::uint64_t>(d.loginTime));
    putBytesField(out, 2, record);
  }
  return out;
}

Reply envelope(int code, const std::optional<std::string>& msg) {
  json body = {{"code", code}, {"data", nullptr}};
  // Only an absent msg drops the key; an empty string is still written as "".
  if (msg) body["msg"] = *msg;
  Reply reply;
  reply.body = body.dump();
  return reply;
}

Reply unavailable() {
  Reply reply;
  reply.status = kUnavailable;
  return reply;
}

json bindParsed(const RecordedRequest& r) {
  // With exceptions off, a malformed body parses to a discarded value, which is not an object. It
  // then counts as {} and every field reads as missing.
  json body = json::parse(r.body, nullptr, false);
  return body.is_object() ? body : json::object();
}

// A missing key and a value that is not a string both give "", so a phone sent as a JSON number
// counts as no phone.
std::string text(const json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

// Uses up the code last sent to `address` when `code` is it.
bool takeCode(const std::string& address, const std::string& code) {
  auto& sent = sentCodes();
  auto it = sent.find(address);
  // A wrong code leaves the entry in place. If "1234" was sent, "1111" fails, "1234" then succeeds
  // and erases it, and a second "1234" fails.
  if (address.empty() || code.empty() || it == sent.end() || it->second != code) return false;
  sent.erase(it);
  return true;
}

}  // namespace

struct ProfileBindStandin::State {
  // Not owned and may be null; when given, it must outlive the binds that write to it.
  AccountStandin* accounts = nullptr;
  AccountUser user;
  bool haveUser = false;
  std::vector<StandinDevice> devices;
  // Looked up by the exact path string, so keys are written as registered below, without a leading
  // slash.
  std::map<std::string, std::pair<int, std::optional<std::string>>> scripted;
  std::map<std::string, std::chrono::milliseconds> delays;
  bool cancelled = false;

  // Returns a reference, so a bind can assign through it as well as compare.
  std::string& bound(bool email) { return email ? user.email : user.phone; }

  // Does nothing until setUser has supplied an account; before that, a bind changes only `user`.
  void writeThrough() {
    if (accounts && haveUser) accounts->addUser(user);
  }
};

ProfileBindStandin::ProfileBindStandin(StandinService& service, AccountStandin* accounts)
    : state_(std::make_shared<State>()) {
  state_->accounts = accounts;
  // The handlers stay in the service, so a shared_ptr captured there would keep the State alive
  // after this object is gone.
  std::weak_ptr<State> weak = state_;
  // Scripted answers and delays first, then the endpoint's own rule.
  auto serve = [weak](std::string path, std::function<Reply(State&, const RecordedRequest&)> rule) {
    return [weak, path, rule](const RecordedRequest& r) {
      auto s = weak.lock();
      if (!s) return unavailable();
      Reply reply;
      // A scripted answer replaces the rule altogether: no code is used up and no address, device
      // or flag changes.
      if (auto it = s->scripted.find(path); it != s->scripted.end()) {
        reply = envelope(it->second.first, it->second.second);
      } else {
        reply = rule(*s, r);
      }
      if (auto it = s->delays.find(path); it != s->delays.end()) reply.delay = it->second;
      return reply;
    };
  };

  // Two passes register four endpoints. The handlers run long after the loop, so they capture
  // `email` by value; `key` points to a string literal and stays valid.
  for (bool email : {true, false}) {
    const char* key = email ? "email" : "phone";
    const std::string check = email ? "v1/user/change-email-check" : "v1/user/change-phone-check";
    const std::string bind = email ? "v1/user/bing-email" : "v1/user/bing-phone";
    service.on("POST", check, serve(check, [email, key](State& s, const RecordedRequest& r) {
                 const json body = bindParsed(r);
                 const std::string address = text(body, key);
                 // Compared before takeCode, so a wrong address does not use up a code. If nothing
                 // is bound, an empty address passes here but takeCode then refuses it.
                 if (address != s.bound(email)) return envelope(kBindRefused, "非当前绑定账号");
                 if (!takeCode(address, text(body, "captcha"))) {
                   return envelope(kBindRefused, "验证码错误");
                 }
                 return envelope(1, "success");
               }));
    service.on("POST", bind, serve(bind, [email, key](State& s, const RecordedRequest& r) {
                 const json body = bindParsed(r);
                 const std::string address = text(body, key);
                 if (!takeCode(address, text(body, "captcha"))) {
                   return envelope(kBindRefused, "验证码错误");
                 }
                 s.bound(email) = address;
                 s.writeThrough();
                 return envelope(1, "success");
               }));
  }

  const std::string clients = "v1/user/clients";
  service.on("GET", clients, [weak](const RecordedRequest&) {
    auto s = weak.lock();
    if (!s) return unavailable();
    Reply reply;
    reply.contentType = "application/x-protobuf";
    reply.body = clientsAnswer(s->devices);
    // This endpoint answers in protobuf and is registered without serve, so it applies its delay
    // itself.
    if (auto it = s->delays.find("v1/user/clients"); it != s->delays.end()) {
      reply.delay = it->second;
    }
    return reply;
  });
  const std::string offline = "v1/user/device-offline";
  service.on("POST", offline, serve(offline, [](State& s, const RecordedRequest& r) {
               const std::string id = text(bindParsed(r), "deviceId");
               // The size before and after shows whether anything matched; devices sharing the id
               // are all removed together.
               const auto before = s.devices.size();
               std::erase_if(s.devices, [&](const StandinDevice& d) { return d.deviceId == id; });
               if (s.devices.size() == before) return envelope(kBindRefused, "设备不在线");
               return envelope(1, "success");
             }));
  const std::string cancel = "v1/user/cancel-user";
  service.on("POST", cancel, serve(cancel, [](State& s, const RecordedRequest& r) {
               const json body = bindParsed(r);
               const std::string phone = text(body, "phone");
               const std::string email = text(body, "email");
               // The phone takes precedence when both are sent. bound() expects "is it the email",
               // hence the negation: with only an email given, byPhone is false and bound(true)
               // picks user.email.
               const bool byPhone = !phone.empty();
               if ((byPhone ? phone : email) != s.bound(!byPhone)) {
                 return envelope(kBindRefused, "账号信息不符");
               }
               if (!takeCode(byPhone ? phone : email, text(body, "captcha"))) {
                 return envelope(kBindRefused, "验证码错误");
               }
               // Only the flag changes; the account and the device list stay as they were.
               s.cancelled = true;
               return envelope(1, "success");
             }));
}

void ProfileBindStandin::setUser(AccountUser user) {
  state_->user = std::move(user);
  state_->haveUser = true;
  state_->writeThrough();
}

std::string ProfileBindStandin::boundEmail() const { return state_->user.email; }
std::string ProfileBindStandin::boundPhone() const { return state_->user.phone; }

void ProfileBindStandin::setDevices(std::vector<StandinDevice> devices) {
  state_->devices = std::move(devices);
}

std::vector<StandinDevice> ProfileBindStandin::devices() const { return state_->devices; }

void ProfileBindStandin::script(const std::string& path, int code, std::optional<std::string> msg) {
  state_->scripted[path] = {code, std::move(msg)};
}

void ProfileBindStandin::unscript(const std::string& path) { state_->scripted.erase(path); }

void ProfileBindStandin::setDelay(const std::string& path, std::chrono::milliseconds delay) {
  state_->delays[path] = delay;
}

bool ProfileBindStandin::cancelled() const { return state_->cancelled; }

}  // namespace standin
