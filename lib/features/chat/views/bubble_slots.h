// What the message bubbles take from parts of the message view and the composer that are
// built later. Each fills its slot once at start-up; an empty slot means the part is not
// there yet and the bubble does without it. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "core/proto/enums.pb.h"
#include "core/state/provider.h"
#include "core/state/state_holder.h"

namespace proto {
// Lists of instructions are compared when a holder is set, so an equal list notifies nobody.
inline bool operator==(const Instruction& a, const Instruction& b) {
  return a.SerializeAsString() == b.SerializeAsString();
}
}  // namespace proto

namespace Gtk {
class Widget;
}

namespace core {
class Container;
struct MessageItem;
}

namespace chat {

struct BubbleSlots {
  // The message's right-click menu around `bubble` (a managed widget, put inside the one
  // returned); `message` gives the message the bubble shows now (read when the menu opens,
  // so a recycled bubble keeps its menu); `copySelection` is what its 复制 entry runs.
  // Empty: a menu of 复制 alone.
  std::function<Gtk::Widget*(core::Container& container, Gtk::Widget* bubble,
                             std::function<const core::MessageItem&()> message,
                             std::function<void()> copySelection)>
      messageContextMenu;
  // A tap on a file message: opens the file when this device has it, else downloads it (or
  // cancels its running download).
  std::function<void(core::Container& container, Gtk::Widget& bubble, const std::string& chatId,
                     const core::MessageItem& message)>
      onFileTap;
  // A tap on an image message: the chat's image gallery at that message.
  std::function<void(core::Container& container, Gtk::Widget& bubble, const std::string& chatId,
                     proto::ChatType chatType, const core::MessageItem& message)>
      openImageGallery;
  // The picture of an image message; `createdHere`: the item is this device's own, so a
  // path of this device may be shown.
  std::function<Gtk::Widget*(const std::string& url, std::int64_t width, std::int64_t height,
                             bool createdHere)>
      imageThumbnail;
  // A video message's first frame with its play sign and duration; a tap runs `onTap`.
  std::function<Gtk::Widget*(const std::string& url, std::int64_t durationSeconds,
                             bool createdHere, std::function<void()> onTap)>
      videoThumbnail;
};

BubbleSlots& bubbleSlots();

// A chat's instructions in the order the service gives them; the composer's instruction
// load fills it, the text bubbles turn its names into tappable commands.
using InstructionList = std::vector<proto::Instruction>;
inline const core::FamilyProvider<core::StateHolder<InstructionList>> instructionListProvider{
    "instructionListProvider", [](core::Container&, const std::string&) {
      return core::makeHolder<core::StateHolder<InstructionList>>(InstructionList{});
    }};

}  // namespace chat
