// The records the app publishes on the event bus that are not wire messages. Plain
// values; bus subscribers receive them by type (see event_bus.h). Every field has a
// default so records can be written with designated initializers.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// A named application event with a text payload.
struct AppEvent {
  static constexpr char kLogout[] = "logout";                        // session ended
  static constexpr char kInviteApply[] = "invite_apply";             // a friend request came
  static constexpr char kCompleteApply[] = "complete_apply";         // a request was handled
  static constexpr char kAgreeInviteApply[] = "agree_invite_apply";  // a request was accepted
  static constexpr char kBaOnChoice[] = "ba_on_choice";              // a board was chosen; data: id

  std::string type{};
  std::string data{};

  bool operator==(const AppEvent&) const = default;
};

// The server blocked a message.
struct MessageBlockedEvent {
  std::string msgId{};
  std::string chatId{};

  bool operator==(const MessageBlockedEvent&) const = default;
};

// Asks the open chat page to scroll to a message and load around it.
struct MsgLocationEvent {
  static constexpr char kName[] = "msg_location_event";

  std::string name = kName;
  std::int64_t index = -1;  // -1: the sender has no list index
  std::string msgId{};

  bool operator==(const MsgLocationEvent&) const = default;
};

// Plain text events: fired as std::string, received with on<std::string>().
inline constexpr char kEventPostCreate[] = "eventPostCreate";
inline constexpr char kEventPostEdit[] = "eventPostEdit";
inline constexpr char kEventPostDelete[] = "eventPostDelete";
inline constexpr char kMessageListStandby[] = "MESSAGE-LIST-STANDBY";

}  // namespace core
