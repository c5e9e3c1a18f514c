// The chat page's actions that reach bots and boards: a bot's developer settings for its
// creator, clearing an LLM bot chat's context, and a user's board from the sender card.
//
//   chat::openBotDeveloperSettings(*window, botId).detach();   // the chooser has closed
//   chat::clearLlmContext(container, *window).detach();        // asks first
//   chat::openUserBoard(container, boardId).detach();
//
// Main loop only.
#pragma once

#include <cstdint>
#include <string>

#include "core/async/task.h"

namespace Gtk {
class Widget;
}

namespace core {
class Container;
}

namespace chat {

inline constexpr char kCleanLlmContentPath[] = "v1/bot/llm/clean-content";

inline constexpr char kBotNotMine[] = "未找到该机器人，请确认您是机器人的创建者";
inline constexpr char kBotListFailed[] = "获取机器人信息失败";
inline constexpr char kClearContextTitle[] = "确认清除";
inline constexpr char kClearContextQuestion[] = "确定要清除当前对话的上下文吗？这将开始一个新的对话。";
inline constexpr char kClearContextDone[] = "清空成功";
inline constexpr char kClearContextFailed[] = "操作失败，请稍后重试";

// Shows the loading indicator while the user's bots load, then the developer settings of
// `botId` as a dialog over `context`'s window that a click outside closes; a toast when
// the user did not create that bot or the list cannot be read. `context` may go meanwhile.
core::Task<void> openBotDeveloperSettings(Gtk::Widget& context, std::string botId);

// POSTs {botId} to kCleanLlmContentPath; the answer body, or "" after a logged failure.
core::Task<std::string> cleanLlmContent(std::string botId);

// Asks, then clears the open chat's LLM context and says how it went. Nothing without an
// open chat.
core::Task<void> clearLlmContext(core::Container& container, Gtk::Widget& context);

// Closes the toasts, switches the home frame to the community tab's board page (the
// history mark emptied) and shows the board once loaded.
core::Task<void> openUserBoard(core::Container& container, std::int64_t boardId);

// Fills the chat header's clear-context slot. Called by the chat feature's install.
void installChatPageActions();

}  // namespace chat
