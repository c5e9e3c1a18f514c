// The ringing banner of an incoming call: a notification of the toast overlay with the
// caller's card, a ringtone that stops whenever the banner leaves (its buttons, the
// time-out, a swipe, a clear-all), and the two actions. Main loop only.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace calls {

inline constexpr char kCallBannerKey[] = "callBanner";
inline constexpr auto kCallBannerDuration = std::chrono::seconds(50);
inline constexpr auto kCallBannerAnimation = std::chrono::milliseconds(200);
inline constexpr char kCallRingtoneAsset[] = "voice/video_call.mp3";

// Time-out and swipe run neither action: the caller's side keeps ringing.
void showCallBanner(const std::string& title, const std::string& avatarUrl,
                    const std::string& nickname, std::function<void()> accept,
                    std::function<void()> decline);

}  // namespace calls
