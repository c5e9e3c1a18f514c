// The line at the top of the window while a start-up step that everything else waits for
// has no answer yet, or after it failed: a short text and a 重试 button.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace app {

inline constexpr char kStartupNoticeKey[] = "startupWaitKey";
inline constexpr char kStartupWaitingText[] = "正在连接服务器…";
inline constexpr char kStartupFailedText[] = "连接服务器失败，请重试";
inline constexpr char kStartupRetryText[] = "重试";

// How long a start-up request may go unanswered before the window says so.
inline constexpr auto kStartupNoticeDelay = std::chrono::seconds(5);

// Replaces any notice shown; a click on 重试 removes it and then runs retry.
void showStartupNotice(const std::string& text, std::function<void()> retry);
void removeStartupNotice();

}  // namespace app
