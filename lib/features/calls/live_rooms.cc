#include "features/calls/live_rooms.h"

#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "app/toast/toast.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_controller_api.h"
#include "features/calls/push_stream_info.h"
#include "ui/avatar/avatar.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/theme_css.h"

namespace calls {

namespace {

using nlohmann::json;

constexpr int kListWidth = 420;
constexpr int kListHeight = 420;
constexpr int kRoomAvatarSize = 40;
constexpr double kRoomAvatarThumb = 120;

void addRoomsCss() {
  ui::addThemeCss("live-rooms", [](const ui::AppPalette&) {
    return ".live-rooms { background-color: @dialogSurface; border-radius: 12px;"
           " padding: 16px; }\n"
           ".live-rooms-title { font-size: 16px; }\n"
           ".live-room-row { padding: 8px 0; }\n"
           ".live-room-name { font-size: 14px; }\n"
           ".live-room-line { font-size: 12px; }\n";
  });
}

RoomRecord toRecord(const json& room) {
  RoomRecord record;
  for (auto it = room.begin(); it != room.end(); ++it) {
    record[it.key()] = it->is_string() ? it->get<std::string>() : core::dumpJson(*it);
  }
  return record;
}

std::string field(const RoomRecord& room, const char* key) {
  auto it = room.find(key);
  return it == room.end() ? "" : it->second;
}

std::int64_t createTimeOf(const RoomRecord& room) {
  try {
    return std::stoll(field(room, "createTime"));
  } catch (...) {
    return 0;
  }
}

std::int64_t wallSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Gtk::Image* icon(const char* name) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_MENU);
  return image;
}

}  // namespace

std::string roomOpenTime(std::int64_t nowSeconds, std::int64_t createTime) {
  // The server's clock may run ahead of ours: a room cannot have been open for less than 0.
  const std::int64_t elapsed = std::max<std::int64_t>(0, nowSeconds - createTime);
  const std::int64_t seconds = elapsed % 60;
  return std::to_string(elapsed / 60) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds);
}

std::string roomTitle(const RoomRecord& room) {
  const std::string title = field(room, "title");
  return title.empty() ? field(room, "nickname") + "的房间" : title;
}

core::Task<void> loadGroupLiveRooms(core::Container& container, std::string groupId) {
  auto asking = groupLiveRoomApi(groupId);
  const std::string body = co_await std::move(asking);
  chat::LiveRoomList rooms;
  if (!body.empty()) {
    const json answer = core::parseJson(body);
    if (core::answerCode(answer) == 1) {
      const json* list = nullptr;
      if (auto data = answer.find("data"); data != answer.end() && data->is_object()) {
        if (auto r = data->find("rooms"); r != data->end() && r->is_array()) list = &*r;
      }
      if (list) {
        for (const json& room : *list) {
          if (room.is_object()) rooms.push_back(toRecord(room));
        }
      }
    } else {
      app::showToast(kRoomsNetworkToast);
    }
  }
  container.get(chat::groupLiveRoomsProvider, groupId)->set(std::move(rooms));
}

core::Task<void> openGroupRoomsList(core::Container& container, std::string chatId) {
  auto loading = loadGroupLiveRooms(container, chatId);
  co_await std::move(loading);
  chat::LiveRoomList rooms = container.get(chat::groupLiveRoomsProvider, chatId)->get();
  if (rooms.empty()) {
    app::showToast(kRoomsClosedToast);
    co_return;
  }
  Gtk::Widget* context = dialogContext();
  if (!context) co_return;
  ui::pushDialog(
      *context,
      [&](ui::DialogRoute& route) {
        return Gtk::make_managed<LiveRoomListPage>(container, route, std::move(rooms));
      },
      {.barrierDismissible = true, .maxWidth = kListWidth});
}

LiveRoomListPage::LiveRoomListPage(core::Container& container, ui::DialogRoute& route,
                                   chat::LiveRoomList rooms)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), container_(container), route_(route),
      rooms_(std::move(rooms)) {
  addRoomsCss();
  get_style_context()->add_class("live-rooms");
  auto* heading = Gtk::make_managed<Gtk::Label>(kRoomListTitle);
  heading->get_style_context()->add_class("live-rooms-title");
  pack_start(*heading, Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  scroller->set_max_content_height(kListHeight);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  scroller->add(*list);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  for (const RoomRecord& room : rooms_) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    row->get_style_context()->add_class("live-room-row");
    row->pack_start(*ui::buildAvatar(field(room, "avatarUrl"), kRoomAvatarSize,
                                     {.thumbWidth = kRoomAvatarThumb,
                                      .thumbHeight = kRoomAvatarThumb}),
                    Gtk::PACK_SHRINK);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    auto* name = Gtk::make_managed<Gtk::Label>(roomTitle(room));
    name->get_style_context()->add_class("live-room-name");
    name->set_xalign(0);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    column->pack_start(*name, Gtk::PACK_SHRINK);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    line->get_style_context()->add_class("live-room-line");
    line->pack_start(*icon("system-users-symbolic"), Gtk::PACK_SHRINK);
    line->pack_start(*Gtk::make_managed<Gtk::Label>(field(room, "count")), Gtk::PACK_SHRINK);
    line->pack_start(*icon("call-start-symbolic"), Gtk::PACK_SHRINK);
    auto* time = Gtk::make_managed<Gtk::Label>();
    time->get_style_context()->add_class("live-room-time");
    times_.emplace_back(time, createTimeOf(room));
    line->pack_start(*time, Gtk::PACK_SHRINK);
    auto* push = Gtk::make_managed<Gtk::Button>("推流");
    push->set_relief(Gtk::RELIEF_NONE);
    push->signal_clicked().connect([this, room] { showPushStreamInfo(room); });
    auto* join = Gtk::make_managed<Gtk::Button>("加入聊天");
    join->get_style_context()->add_class("suggested-action");
    join->signal_clicked().connect([this, room] { joinListedRoom(room); });
    line->pack_end(*push, Gtk::PACK_SHRINK);
    line->pack_end(*join, Gtk::PACK_SHRINK);
    column->pack_start(*line, Gtk::PACK_SHRINK);
    row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
    list->pack_start(*row, Gtk::PACK_SHRINK);
  }
  openedWall_ = wallSeconds();
  openedAt_ = core::clock().now();
  redrawTimes();
  show_all();
}

LiveRoomListPage::~LiveRoomListPage() { *alive_ = false; }

// The wall clock as of opening, moved on by the app's clock, so that the times advance
// with each tick.
void LiveRoomListPage::redrawTimes() {
  const auto passed =
      std::chrono::duration_cast<std::chrono::seconds>(core::clock().now() - openedAt_).count();
  const std::int64_t now = openedWall_ + passed;
  for (auto& [label, createTime] : times_) label->set_text(roomOpenTime(now, createTime));
  tick_ = core::clock().schedule(kRoomClockTick, [this] { redrawTimes(); });
}

void LiveRoomListPage::joinListedRoom(const RoomRecord& room) {
  core::Container& container = container_;
  route_.pop();
  callController(container).startOrJoinVoiceRoom(field(room, "chatId"), proto::CT_GROUP,
                                                 field(room, "roomId"), true);
}

void LiveRoomListPage::showPushStreamInfo(const RoomRecord& room) {
  if (core::currentUser.isvip() != 1) {
    app::showToast(kPushVipOnlyToast);
    return;
  }
  fetchStreamInfo(field(room, "roomId")).detach();
}

core::Task<void> LiveRoomListPage::fetchStreamInfo(std::string roomId) {
  auto asking = liveStreamInfoApi(std::move(roomId));
  const json answer = core::parseJson(co_await std::move(asking));
  const auto code = core::answerCode(answer);
  if (!code) co_return;
  if (*code != 1) {
    auto msg = answer.find("msg");
    app::showToast(msg != answer.end() && msg->is_string() ? msg->get<std::string>() : "");
    co_return;
  }
  Gtk::Widget* context = dialogContext();
  if (!context) co_return;
  const auto data = answer.find("data");
  auto textOf = [&](const char* key) -> std::string {
    if (data == answer.end() || !data->is_object()) return "";
    auto it = data->find(key);
    return it != data->end() && it->is_string() ? it->get<std::string>() : "";
  };
  PushStreamInfoDialog::show(*context, textOf("url"), textOf("streamKey"));
}

}  // namespace calls
