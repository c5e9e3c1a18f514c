// The message-sound switches: for each kind of incoming message, whether a pushed message
// plays the message sound.
//
//   const me::MessageNoticeSettings notice = me::messageNotice(container);  // read once
//   container.get(me::messageNoticeProvider)->saveMessageNotice(changed);   // settings
//
// The notifier starts with every switch off and loads the stored switches (preference
// "msgNotice": three texts, "1" for on) as soon as it is made; a reader before the load
// has finished sees them all off.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace core {
class Container;
class Preferences;
}  // namespace core

namespace me {

inline constexpr const char* kMsgNoticeKey = "msgNotice";

struct MessageNoticeSettings {
  bool userMessages = false;   // a user's message in a one-to-one chat
  bool groupMessages = false;  // any message in a group chat
  bool botMessages = false;    // a bot's message in a one-to-one chat

  bool operator==(const MessageNoticeSettings&) const = default;
};

// The switches of a stored list: all off when it has fewer than three entries, else each
// entry is on exactly when it is "1"; entries after the third are ignored.
MessageNoticeSettings messageNoticeFromList(const std::vector<std::string>& stored);
std::vector<std::string> messageNoticeToList(const MessageNoticeSettings& settings);

class MessageNoticeNotifier : public core::Notifier<MessageNoticeSettings> {
 public:
  MessageNoticeNotifier();

  // Awaits the preferences store, keeps it, and takes the stored switches. A stored value
  // that is not a list of texts leaves the switches as they are.
  core::Task<void> loadMessageNotice();
  // Starts loadMessageNotice as a task of the notifier (the provider does this).
  void startLoad() { spawn(loadMessageNotice()); }
  // Takes `settings` at once and starts storing them (not waited for).
  void saveMessageNotice(MessageNoticeSettings settings);

 private:
  std::shared_ptr<core::Preferences> store_;
  bool saved_ = false;  // a save came first: the load must not undo it
};

extern const core::Provider<MessageNoticeNotifier> messageNoticeProvider;

// The current switches, making the notifier when this is its first reader.
MessageNoticeSettings messageNotice(core::Container& container);

}  // namespace me
