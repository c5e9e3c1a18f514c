// The chat pane's notices: the risk-warning strip over the messages, the mute banner in
// place of the composer, and the ban notice in place of the whole chat. Each builder answers
// a managed widget (the strip: null when the chat has no warning). Main loop only.
#pragma once

#include <cstdint>
#include <string>

#include "core/proto/enums.pb.h"

namespace Gtk {
class Widget;
}

namespace core {
class Container;
}

namespace chat {

struct ChatInfo;
struct ChatRef;

// "永久禁言中" for gag -1, else "禁言中".
std::string muteBannerTitle(std::int64_t gag);
// The line under a timed mute: the end time, a blank and "解除禁言" (" 解除禁言" for gag 0).
std::string muteBannerUntil(std::int64_t gag);
// "因违反相关规定，该" + kind + ("被封禁" with an end time, else "被永久封禁").
std::string banNoticeText(proto::ChatType chatType, std::int64_t banEndTime);

Gtk::Widget* buildRiskWarningStrip(core::Container& container, const ChatRef& chat);
Gtk::Widget* buildMuteBanner(core::Container& container, const ChatRef& chat, const ChatInfo& info);
Gtk::Widget* buildBanNotice(core::Container& container, const ChatRef& chat, const ChatInfo& info);

// Starts loadChatInfo on the chat's notifier (its failures are reported there).
void refreshChatInfo(core::Container& container, const std::string& chatId,
                     proto::ChatType chatType);

}  // namespace chat
