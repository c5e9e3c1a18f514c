// What the chat information page's switches, header and buttons start. The chat
// information actions fill these at start-up; an empty slot does nothing. Every action
// reads the chat's record from its ChatInfoNotifier itself; the page passes what it shows.
// Main loop only.
#pragma once

#include <functional>
#include <string>

#include "core/proto/enums.pb.h"

namespace Gtk {
class Widget;
}

namespace core {
class Container;
}

namespace chat {

enum class ChatInfoSwitch {
  groupAlwaysAgree,  // "进群免审核"
  groupReadHistory,  // "历史消息"
  groupPrivate,      // "私有" of a group
  groupRecommend,    // "允许加入群推荐"
  botAlwaysAgree,    // "自动进群"
  botGroupLimit,     // "限制进群"
  botPrivate,        // "私有" of a bot
  mute,              // "消息免打扰"
  pin,               // "置顶会话"
  blackList,         // "加入黑名单"
};

// The chat a button acts on, as the page shows it, with the confirmation's action text the
// page chose.
struct ChatInfoTarget {
  std::string chatId;
  proto::ChatType chatType = proto::CT_UNKNOWN;
  std::string conversationName;
  std::string action;
};

struct ChatInfoActionSlots {
  using Button = std::function<void(core::Container&, Gtk::Widget& context, const ChatInfoTarget&)>;

  // The switch's new position.
  std::function<void(core::Container&, Gtk::Widget& context, const std::string& chatId,
                     ChatInfoSwitch which, bool on)>
      setSwitch;
  // `done` is told whether the name was saved (the header then leaves editing).
  std::function<void(core::Container&, Gtk::Widget& context, const std::string& chatId,
                     const std::string& name, std::function<void(bool saved)> done)>
      saveName;
  std::function<void(core::Container&, Gtk::Widget& context, const ChatInfoTarget&)> changeAvatar;
  std::function<void(core::Container&, Gtk::Widget& context, const std::string& chatId)>
      changeCategory;

  Button clearHistory;   // "清空聊天记录"
  Button deleteOrLeave;  // "删除好友", "退出群", "删除机器人", "离开"
  Button stopOrRestore;  // "停用机器人" / "恢复机器人"
  Button dismissGroup;   // "解散群聊"
  Button leaveBoard;     // "退出社区"
};

ChatInfoActionSlots& chatInfoActionSlots();

}  // namespace chat
