// LiveKit join tokens as the service hands them out: HS256 JSON Web Tokens signed with the
// stand-in's API key and secret, which the fake SFU (tests/support/fake_sfu) checks.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace standin {

struct LiveKitKeys {
  std::string apiKey;
  std::string apiSecret;
};

// The stand-in's settings LARKBAY_STANDIN_LIVEKIT_API_KEY and LARKBAY_STANDIN_LIVEKIT_API_SECRET,
// else test values that the fake SFU also defaults to.
LiveKitKeys liveKitKeys();

struct LiveKitJoin {
  std::string identity;  // the user id
  std::string name;
  std::string room;
  std::string avatarUrl;  // the participant attributes the room tiles read
  std::string nickname;
  std::chrono::seconds validFor = std::chrono::hours(6);
};

// iss = API key, sub = identity, nbf/exp, name, video.roomJoin for the room (publish,
// subscribe and data allowed), attributes {avatarUrl, nickname}.
std::string mintLiveKitToken(const LiveKitJoin& join, const LiveKitKeys& keys = liveKitKeys(),
                             std::time_t now = std::time(nullptr));

}  // namespace standin
