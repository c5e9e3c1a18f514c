// A group's open call rooms: the list the chat title's indicator follows
// (chat::groupLiveRoomsProvider, written only here), the rooms dialog "聊天房间" with its
// open times, joining a listed room and the push-stream settings. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "features/chat/views/chat_page_slots.h"

namespace ui {
class DialogRoute;
}

namespace calls {

inline constexpr char kRoomsClosedToast[] = "房间已关闭";
inline constexpr char kRoomsNetworkToast[] = "网络错误";
inline constexpr char kPushVipOnlyToast[] = "推流功能仅限VIP用户使用";
inline constexpr char kRoomListTitle[] = "聊天房间";
inline constexpr auto kRoomClockTick = std::chrono::seconds(1);

// One room as the server lists it; values that are not texts are kept as their JSON text.
using RoomRecord = chat::LiveRoomList::value_type;
// The per-group holder of the rooms (one per chat id in the container).
using GroupLiveRoomsNotifier = core::StateHolder<chat::LiveRoomList>;

// Replaces the group's list with the server's (empty on failure; "网络错误" for a refusal).
core::Task<void> loadGroupLiveRooms(core::Container& container, std::string groupId);
// The title indicator: reload, then the dialog, or "房间已关闭" when none is left.
core::Task<void> openGroupRoomsList(core::Container& container, std::string chatId);

// "m:ss" of now - createTime (seconds); a time ahead of now reads 0:00.
std::string roomOpenTime(std::int64_t nowSeconds, std::int64_t createTime);
// The row's title: the room's title, or its creator's nickname and "的房间".
std::string roomTitle(const RoomRecord& room);

// The rooms dialog, made with the list as it was when opened.
class LiveRoomListPage : public Gtk::Box {
 public:
  LiveRoomListPage(core::Container& container, ui::DialogRoute& route, chat::LiveRoomList rooms);
  ~LiveRoomListPage() override;

  void joinListedRoom(const RoomRecord& room);
  void showPushStreamInfo(const RoomRecord& room);

 private:
  void redrawTimes();
  core::Task<void> fetchStreamInfo(std::string roomId);

  core::Container& container_;
  ui::DialogRoute& route_;
  chat::LiveRoomList rooms_;
  std::vector<std::pair<Gtk::Label*, std::int64_t>> times_;
  std::int64_t openedWall_ = 0;
  core::Clock::time_point openedAt_;
  core::TimerHandle tick_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace calls
