/*
 * Runs three chat page actions as coroutines: opening a bot's developer settings, clearing an LLM
 * chat's context, and showing a user's board. The first two post to the service, then read the
 * answer through pageAnswerCode() and pageAnswerMsg() and report failures as toasts. Both note the
 * session generation before the request and drop the answer if the session changed meanwhile.
 * installChatPageActions() hooks the clear action into the page's slot, so it must run before the
 * header can use it.
 */
#include "features/chat/chat_page_actions.h"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "app/nav/nav_state.h"
#include "app/neighbours/community_view.h"
#include "app/shell/shell_slots.h"
#include "app/toast/toast.h"
#include "core/api/quiet_post.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/bots/api.h"
#include "features/bots/bot_record.h"
#include "features/bots/views/developer_settings_page.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/conversations/current_chat.h"
#include "ui/dialogs/app_dialog.h"

namespace chat {

namespace {

constexpr int kPageActionOk = 1;
constexpr char kClearContextIcon[] = "edit-clear-all-symbolic";
constexpr char kClearContextConfirm[] = "确认";

// A widget that may be destroyed while a task waits: null once it is.
class PageWidgetWatch {
 public:
  // GObject writes null into widget_ when the widget is disposed. It keeps the address of this
  // member, which is why the object must stay where it was built.
  explicit PageWidgetWatch(Gtk::Widget& widget) : widget_(widget.gobj()) {
    g_object_add_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
  }
  ~PageWidgetWatch() {
    // Still registered only while the widget lives; without the removal GObject would later write
    // into freed memory.
    if (widget_) g_object_remove_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
  }
  // A copy would hold the pointer without being registered itself, so its widget_ would never be
  // nulled.
  PageWidgetWatch(const PageWidgetWatch&) = delete;
  PageWidgetWatch& operator=(const PageWidgetWatch&) = delete;

  Gtk::Widget* get() const { return widget_ ? Glib::wrap(widget_) : nullptr; }

 private:
  GtkWidget* widget_;
};

// `code` of an answer object, or none.
std::optional<std::int64_t> pageAnswerCode(const nlohmann::json& answer) {
  // A missing code, or one sent as text such as "1", gives none, which callers keep apart from a
  // refusal with a number.
  if (!answer.is_object()) return std::nullopt;
  auto code = answer.find("code");
  if (code == answer.end() || !code->is_number_integer()) return std::nullopt;
  return code->get<std::int64_t>();
}

std::string pageAnswerMsg(const nlohmann::json& answer, const std::string& fallback) {
  // A non-object answer yields end() here, so the test below is false and the fallback is used; an
  // empty msg falls back too.
  auto msg = answer.is_object() ? answer.find("msg") : answer.end();
  if (msg != answer.end() && msg->is_string() && !msg->get<std::string>().empty()) {
    return msg->get<std::string>();
  }
  return fallback;
}

}  // namespace

core::Task<void> openBotDeveloperSettings(Gtk::Widget& context, std::string botId) {
  // The dialog goes on the window, which outlives the chooser that called.
  PageWidgetWatch window(*context.get_toplevel());
  const std::int64_t generation = core::sessionGeneration;
  app::showLoading();
  auto request = bots::getMyBots();
  const std::string body = co_await std::move(request);
  // Comes before the session check, so the indicator goes away even when the answer is dropped.
  app::closeLoading();
  if (!core::isSessionCurrent(generation)) co_return;
  const nlohmann::json answer = core::parseJson(body);
  // The order matters: a matching code proves the answer is an object, and contains() must precede
  // the lookup, since operator[] on a const object requires the key to exist.
  const bool listed = pageAnswerCode(answer) == kPageActionOk && answer.contains("data") &&
                      !answer["data"].is_null();
  if (!listed) {
    app::showToast(pageAnswerMsg(answer, kBotListFailed));
    co_return;
  }
  std::optional<nlohmann::json> mine;
  // A list that myBotsOf() cannot give counts as empty, so the user gets the "not mine" toast.
  for (const nlohmann::json& record : bots::myBotsOf(body).value_or(std::vector<nlohmann::json>{})) {
    if (bots::recordText(record, "botId") == botId) {
      mine = record;
      break;
    }
  }
  if (!mine) {
    app::showToast(kBotNotMine);
    co_return;
  }
  // The window may have closed during the request; then nothing opens.
  if (Gtk::Widget* host = window.get()) bots::openBotDeveloperSettings(*host, std::move(*mine));
}

core::Task<std::string> cleanLlmContent(std::string botId) {
  nlohmann::ordered_json body;
  body["botId"] = std::move(botId);
  auto request = core::postJsonOrEmpty(kCleanLlmContentPath, std::move(body));
  std::string answer = co_await std::move(request);
  co_return answer;
}

core::Task<void> clearLlmContext(core::Container& container, Gtk::Widget& context) {
  conversations::ConversationRow chat = container.get(conversations::currentChatProvider)->state();
  if (!chat) co_return;
  // Taken before the question is asked, so switching chats while the dialog is open does not
  // change which chat is cleared.
  const std::string chatId = chat->chatId;
  auto ask = ui::showConfirmDialog(context, kClearContextIcon, kClearContextTitle,
                                   kClearContextConfirm, {.message = kClearContextQuestion});
  const std::optional<bool> confirmed = co_await std::move(ask);
  // A dialog that ends without an answer counts as a refusal.
  if (!confirmed.value_or(false)) co_return;
  const std::int64_t generation = core::sessionGeneration;
  auto request = cleanLlmContent(chatId);
  const std::string body = co_await std::move(request);
  if (!core::isSessionCurrent(generation)) co_return;
  const nlohmann::json answer = core::parseJson(body);
  const std::optional<std::int64_t> code = pageAnswerCode(answer);
  // No readable code gives the fixed failure text, 1 the success text, and another code the
  // service's own msg, or the fixed text when it sent none.
  if (!code) {
    app::showToast(kClearContextFailed);
  } else if (*code == kPageActionOk) {
    app::showToast(kClearContextDone);
  } else {
    app::showToast(pageAnswerMsg(answer, kClearContextFailed));
  }
}

core::Task<void> openUserBoard(core::Container& container, std::int64_t boardId) {
  app::closeAllToasts();
  // Cover, its arguments, the tab, the board page and the history mark, as the rail does.
  app::selectHomeTab(container, app::SelectTab::alley);
  const app::ShellSlots& slots = app::shellSlots();
  // The switch to the board page waits for this load, so the page is not set before the load has
  // ended. With the slot empty, the switch follows at once.
  if (slots.loadBoardInfo) {
    auto load = slots.loadBoardInfo(boardId);
    co_await std::move(load);
  }
  container.get(app::communityViewProvider)->set(app::kCommunityBoardPage);
  if (slots.setCurrentBoard) slots.setCurrentBoard();
  if (slots.refreshBoardPage) slots.refreshBoardPage();
}

void installChatPageActions() {
  chatPageSlots().clearBotContext = [](core::Container& container, const ChatRef&,
                                       Gtk::Window* parent) {
    // Nobody waits for the task, and without a parent window there is nothing to ask on, so
    // nothing is cleared.
    if (parent) clearLlmContext(container, *parent).detach();
  };
}

}  // namespace chat
