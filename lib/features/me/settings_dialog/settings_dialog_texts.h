// What the settings rows show, apart from the widgets.
//
//   me::maskPhoneNumber("13800000001");          // "138****0001"
//   me::storageFolderText(files::resolveDownloadDirectory());
#pragma once

#include <optional>
#include <string>

namespace me {

inline constexpr char kUnboundText[] = "未绑定";
inline constexpr char kTeenModeOnText[] = "已开启";
inline constexpr char kTeenModeOffText[] = "未开启";
// Cut from the front of a stored download folder.
inline constexpr char kMacVolumePrefix[] = "/Volumes/Macintosh HD";

// Exactly 11 characters (not bytes): the first 3, "****", the last 4. Anything else as it is.
std::string maskPhoneNumber(const std::string& phone);

// The phone row's and the e-mail row's text: "未绑定" when empty.
std::string phoneRowText(const std::string& phone);
std::string emailRowText(const std::string& email);

// "bing" for an empty bound value, "change" otherwise.
std::string bindingModeFor(const std::string& bound);

// The folder row's second line: empty while the lookup is pending or after it failed
// (none), the path without the volume prefix when it starts with it, else the path.
std::string storageFolderText(const std::optional<std::string>& resolved);

}  // namespace me
