/*
 * Works out what the transfer page shows and keeps the widgets out of it. Most of the code maps a
 * value to a text or a look: connection codes, times, speeds, peer ids. The cover argument helpers
 * carry a friend through JSON into the friend connection when the page opens. The friend picker is
 * driven by a state the caller owns: restartFriendSearch resets it and filterFriendPage appends
 * one page per call.
 */
#include "features/files/transfer_page_logic.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

#include "app/nav/nav_state.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/contacts/address_book_cache.h"
#include "features/files/chat_download.h"
#include "features/files/file_storage.h"
#include "features/files/transfer_state.h"
#include "ui/format/file_size.h"

namespace files {

namespace {

// Lowers by Unicode rules, so letters outside ASCII match in either case too. GLib allocates the
// result, which is copied and then freed here.
std::string lowerUtf8(const std::string& text) {
  gchar* lower = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = lower ? lower : "";
  g_free(lower);
  return out;
}

std::string textAt(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void openTransferPage(core::Container& container) {
  container.get(transferDevicesProvider)->startBuildDeviceTargets();
  preselectTransferFriend(container);
}

void preselectTransferFriend(core::Container& container) {
  auto chosen = friendOfCoverArgs(container.get(app::homeCoverArgsProvider)->get());
  if (!chosen) return;
  // The whole state is replaced, not just the friend: a channel or device id left from an earlier
  // friend would otherwise be taken as belonging to this one.
  container.get(transferFriendProvider)->replace({*chosen, nullptr, "", kTransferIdle});
}

// The four keys must stay the same as those friendOfCoverArgs reads. Other fields of the address
// book entry do not survive the round trip.
nlohmann::json friendCoverArg(const proto::AddressBookInfo& friendInfo) {
  return {{"id", friendInfo.id()},
          {"name", friendInfo.name()},
          {"avatarUrl", friendInfo.avatarurl()},
          {"nickname", friendInfo.nickname()}};
}

std::optional<proto::AddressBookInfo> friendOfCoverArgs(const nlohmann::json& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(kCoverFriendKey);
  if (it == args.end() || !it->is_object()) return std::nullopt;
  proto::AddressBookInfo info;
  info.set_id(textAt(*it, "id"));
  // The id is the one field a friend cannot do without; the texts read below may stay empty.
  if (info.id().empty()) return std::nullopt;
  info.set_name(textAt(*it, "name"));
  info.set_avatarurl(textAt(*it, "avatarUrl"));
  info.set_nickname(textAt(*it, "nickname"));
  return info;
}

std::string platformIcon(const std::string& platform) {
  // Built once, at the first call. The lookup is exact, so "Android" with a capital finds nothing.
  static const std::map<std::string, std::string> kIcons = {
      {"android", "images/transfer/android_phone.svg"},
      {"ios", "images/transfer/iphone.svg"},
      {"windows", "images/transfer/windows_desktop.svg"},
      {"macos", "images/transfer/mac_desktop.svg"},
      {"linux", "images/transfer/computer.svg"}};
  auto it = kIcons.find(platform);
  return it == kIcons.end() ? std::string() : it->second;
}

std::string formatTransferLoginTime(std::int64_t loginTimeSeconds) {
  const std::time_t when = static_cast<std::time_t>(loginTimeSeconds);
  std::tm local{};
  // localtime_r fails for a time whose year does not fit, which gives an empty text. tm_year
  // counts from 1900 and tm_mon from 0, so 124 and 2 print as 2024 and 3.
  if (!localtime_r(&when, &local)) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%d年%d月%d日 %d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string transferPeerLabel(const std::string& userId) {
  // The test for an empty id keeps an empty user id from matching an empty session user and being
  // labelled as the user.
  if (!userId.empty() && userId == core::currentUser.userid()) return kSelfLabel;
  if (auto friends = contacts::friendsById()) {
    if (auto it = friends->find(userId); it != friends->end()) return it->second.name();
  }
  // Neither the user nor a friend (a friend removed since): the id still says who.
  return userId;
}

// The value is a fraction of one: 0.375 prints as "37.50%".
std::string transferPercentText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%", value * 100.0);
  return text;
}

std::string transferSpeedText(double bytesPerSecond) {
  return ui::formatFileSize(static_cast<std::int64_t>(bytesPerSecond)) + "/s";
}

FriendStatusLook friendStatusLook(int status) {
  switch (status) {
    case kTransferIdle:
      return {"", 0, {}};
    case kTransferRequested:
      return {"请求连接...", kTransferDarkGrey, {kCancelConnect}};
    case kTransferAnswered:
      return {"连接中...", kTransferDarkGrey, {kCancelConnect}};
    case kTransferConnected:
      return {"连接成功", 0, {kPickFile, kPickFolder, kDisconnect}};
    case kTransferFailed:
      return {"连接失败", kTransferRed, {}};
    case kTransferLost:
      return {"连接已断开", kTransferRed, {}};
    default:
      return {"", 0, {}};
  }
}

// kTransferAnswered has no case of its own, so a device row in that state shows no mark, unlike
// the friend card, which has a text for it.
DeviceMarkLook deviceMarkLook(int status) {
  switch (status) {
    case kTransferRequested:
      return {"连接中", kTransferDarkGrey, false};
    case kTransferConnected:
      return {"", kTransferGreen, true};
    case kTransferFailed:
      return {"连接失败", kTransferRed, false};
    case kTransferLost:
      return {"连接已断开", kTransferRed, false};
    default:
      return {"", 0, false};
  }
}

// Filters the whole list again on each call and then cuts out the page, so friends should keep its
// order between calls for the pages to join up. With 45 matches the calls append 0 to 19, 20 to 39
// and 40 to 44, and the third clears hasMore.
void filterFriendPage(FriendPickerState& state, const std::vector<proto::AddressBookInfo>& friends) {
  if (state.loading || !state.hasMore) return;
  state.loading = true;
  const std::string needle = lowerUtf8(state.keyword);
  std::vector<const proto::AddressBookInfo*> matches;
  for (const auto& entry : friends) {
    if (needle.empty() || lowerUtf8(entry.name()).find(needle) != std::string::npos ||
        lowerUtf8(entry.nickname()).find(needle) != std::string::npos) {
      matches.push_back(&entry);
    }
  }
  // The page is widened before the multiplication, so the product is computed as size_t and not as
  // int.
  const std::size_t start = static_cast<std::size_t>(state.page) * kFriendPageSize;
  if (start < matches.size()) {
    const std::size_t end = std::min(start + kFriendPageSize, matches.size());
    for (std::size_t i = start; i < end; ++i) state.results.push_back(*matches[i]);
    ++state.page;
    // With exactly 20 matches end equals the size, so hasMore is cleared at once and no empty page
    // has to be fetched to find the end.
    state.hasMore = end < matches.size();
  } else {
    state.hasMore = false;
  }
  state.loading = false;
}

void restartFriendSearch(FriendPickerState& state, const std::string& keyword,
                         const std::vector<proto::AddressBookInfo>& friends) {
  state.keyword = keyword;
  state.page = 0;
  state.results.clear();
  // Must be set before the call below: filterFriendPage returns without searching when an earlier
  // keyword had reached its end.
  state.hasMore = true;
  filterFriendPage(state, friends);
}

void openDownloadFolder() { openFolder(resolveDownloadDirectory()); }

}  // namespace files
