// Mirroring of the composer's text between the user's devices. One process-wide mirror
// subscribes the pushed drafts (MsgInput) and the "input_change" event once, however many
// chats' composers exist, so each change sends one inputInfo frame.
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/async/task.h"
#include "core/push/push_records.h"
#include "core/state/holder.h"
#include "core/state/provider.h"
#include "core/state/subscription.h"

namespace core {
class Container;
struct AppEvent;
}  // namespace core

namespace composer {

inline constexpr char kInputInfoCommand[] = "inputInfo";
inline constexpr char kInputChangeEvent[] = "input_change";

// Where the frames go: the realtime link's sendCommand. Tests may replace it; an empty
// function restores the link.
using CommandSink = std::function<void(const std::string& cmd, const nlohmann::ordered_json& data)>;
void setCommandSinkForTesting(CommandSink sink);

// inputInfo {chatId, input, deviceId}; the device id is awaited first. Returns at once.
void sendInputInfo(const std::string& chatId, const std::string& text);

// A draft pushed from another device: the whole text of that chat, open or not, while
// draft sync is on. Not sent back.
void onPushedInput(core::Container& container, const core::MsgInput& input);
// "input_change": the event's data mirrored for the open chat while draft sync is on.
void onInputChangeEvent(core::Container& container, const core::AppEvent& event);

class DraftMirror : public core::HolderBase {
 public:
  explicit DraftMirror(core::Container& container);

 protected:
  void disposeImpl() override;

 private:
  core::Subscription pushed_;
  core::Subscription changes_;
};

// Made with the first chat's text controller.
extern const core::Provider<DraftMirror> draftMirrorProvider;

}  // namespace composer
