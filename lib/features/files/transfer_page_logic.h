// What the file transfer page decides without widgets: its opening steps, the texts and
// colours of the friend card and the device marks, the row texts of the queues, the peer
// labels, and the paging of the select-friend dialog.
//
//   files::openTransferPage(container);            // devices refreshed, friend preselected
//   files::FriendPickerState picker;
//   files::filterFriendPage(picker, *contacts::cachedFriends());
//
// Main loop only.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/proto/conversation.pb.h"
#include "ui/theme/palette.h"

namespace core {
class Container;
}

namespace files {

inline constexpr char kFriendSection[] = "好友";
inline constexpr char kDevicesSection[] = "我的设备";
inline constexpr char kSendQueueSection[] = "发送队列";
inline constexpr char kSentSection[] = "发送完成";
inline constexpr char kReceiveQueueSection[] = "接收队列";
inline constexpr char kReceivedSection[] = "接收完成";
inline constexpr char kNoOtherDevices[] = "暂无其他在线设备";
inline constexpr char kNoSendQueue[] = "暂无发送队列";
inline constexpr char kNoReceiveQueue[] = "暂无接收队列";
inline constexpr char kPickFile[] = "选择文件";
inline constexpr char kPickFolder[] = "选择文件夹";
inline constexpr char kThisDevice[] = "本机";
inline constexpr char kUsageNotes[] = "使用说明";
inline constexpr char kSendToFriend[] = "发送给好友";
inline constexpr char kConnectFriend[] = "连接";
inline constexpr char kCancelConnect[] = "取消连接";
inline constexpr char kDisconnect[] = "断开连接";
inline constexpr char kSelfLabel[] = "自己";
inline constexpr char kCoverFriendKey[] = "friend";

// Fixed colours of the page.
inline constexpr ui::Argb kTransferDarkGrey = 0xFF374151;
inline constexpr ui::Argb kTransferRed = 0xFFEF4444;
inline constexpr ui::Argb kTransferGreen = 0xFF4CAF50;
inline constexpr ui::Argb kTransferGrey = 0xFF9CA3AF;
inline constexpr ui::Argb kTransferNotesGrey = 0xFF4B5563;

// The page's opening: the device list is refreshed, then the cover's friend preselected.
void openTransferPage(core::Container& container);
// The cover argument "friend": the friend connection becomes that friend, idle, with no
// channel and no device; without the argument it stays as it is.
void preselectTransferFriend(core::Container& container);

// The cover argument for a friend, and back (none when absent or without an id).
nlohmann::json friendCoverArg(const proto::AddressBookInfo& friendInfo);
std::optional<proto::AddressBookInfo> friendOfCoverArgs(const nlohmann::json& args);

// The asset of a platform's tile; "" for none (ohos, web and anything unknown).
std::string platformIcon(const std::string& platform);

// "2024年3月5日 9:07:03" in local time.
std::string formatTransferLoginTime(std::int64_t loginTimeSeconds);

// "自己" for the signed-in user, a friend's name, else the user id itself.
std::string transferPeerLabel(const std::string& userId);

// "37.50%".
std::string transferPercentText(double value);
// "1.5 MB/s" (the speed cut to whole bytes).
std::string transferSpeedText(double bytesPerSecond);

// The friend card's status line by connection code.
struct FriendStatusLook {
  std::string text;        // "" for -1, which shows the "连接" button instead
  ui::Argb color = 0;      // 0: the palette's primary
  std::vector<std::string> buttons;
};
FriendStatusLook friendStatusLook(int status);

// A device row's mark by connection code; text "" and icon false: nothing.
struct DeviceMarkLook {
  std::string text;
  ui::Argb color = 0;
  bool checkIcon = false;
};
DeviceMarkLook deviceMarkLook(int status);

// The select-friend dialog's paging.
inline constexpr int kFriendPageSize = 20;

struct FriendPickerState {
  std::string keyword;
  int page = 0;
  bool loading = false;
  bool hasMore = true;
  std::vector<proto::AddressBookInfo> results;
};

// Appends the next page of the friends whose name, or else nickname, contains the keyword
// in any case; the end of the matches clears hasMore. Nothing while loading or at the end.
void filterFriendPage(FriendPickerState& state, const std::vector<proto::AddressBookInfo>& friends);
// A new keyword: back to an empty first page, then that page.
void restartFriendSearch(FriendPickerState& state, const std::string& keyword,
                         const std::vector<proto::AddressBookInfo>& friends);

// The folder button of a received row: the download folder in the file manager.
void openDownloadFolder();

}  // namespace files
