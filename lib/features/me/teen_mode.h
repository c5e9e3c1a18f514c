// Teen mode: the switch kept on this device (app::teenageModeProvider, which the home frame
// follows) and the four-digit password the service keeps.
//
//   auto teen = container.get(me::teenModeProvider);
//   std::optional<std::string> error = me::teenModePasswordError(typed);  // before sending
//   auto body = co_await me::saveTeenModePassword(typed);  // turning the mode on
//   auto body = co_await me::checkTeenModePassword(typed); // turning it off
//
// The password is sent as typed, never logged and never stored on the device.
#pragma once

#include <optional>
#include <string>

#include "app/neighbours/teenage_mode.h"
#include "core/async/task.h"

namespace me {

// One holder for the home frame, the settings row and the teen-mode dialogs.
using TeenModeNotifier = app::TeenageModeNotifier;
inline const core::Provider<TeenModeNotifier>& teenModeProvider = app::teenageModeProvider;

inline constexpr int kTeenModePasswordLength = 4;
inline constexpr char kTeenPasswordEmptyText[] = "密码不能为空";
inline constexpr char kTeenPasswordLengthText[] = "密码长度必须为4位";
inline constexpr char kTeenPasswordDigitsText[] = "密码必须为4位纯数字";
inline constexpr char kTeenModeOnToast[] = "青少年模式已开启";
inline constexpr char kTeenModeOffToast[] = "青少年模式已关闭";

// What the password field's text fails first: empty, not four characters, not four ASCII
// digits (full-width digits are not). None when it may be sent.
std::optional<std::string> teenModePasswordError(const std::string& typed);

// POST /v1/teenage/save {"password": password}; the answer body. A failure without an
// answer is rethrown as MeRequestError.
core::Task<std::string> saveTeenModePassword(std::string password);
// POST /v1/teenage/check {"password": password}; the same.
core::Task<std::string> checkTeenModePassword(std::string password);

// An answer of either request: accepted (code 1), or refused with the service's msg (none
// when it sent none).
struct TeenModeAnswer {
  bool accepted = false;
  std::optional<std::string> msg;
};
// None when the body is not a JSON object.
std::optional<TeenModeAnswer> decodeTeenModeAnswer(const std::string& body);

}  // namespace me
