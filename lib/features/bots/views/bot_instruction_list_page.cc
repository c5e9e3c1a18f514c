/*
 * Supplies what is particular to instructions on a ConsoleListPage: the requests, the card lines,
 * the question before deleting, the editor and a hide button. Hiding and deleting are both edits
 * that send the record's stored fields along with a flag. After a successful hide or show the list
 * is fetched again, so the cards are built from the new records and not patched in place.
 */
#include "features/bots/views/bot_instruction_list_page.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <utility>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "features/bots/bot_record.h"
#include "features/bots/views/bot_instruction_editor.h"

namespace bots {

namespace {

constexpr char kHideFailed[] = "操作失败";

Gtk::Label* instructionLine(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  // Lets the line shrink below its full text width, so a long name or description ends in dots.
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  return label;
}

}  // namespace

// A missing type is read as 0, which no case matches, so it shows as 未知. instructionFieldsOf()
// differs on purpose of use: it falls back to 1, since it has to send a type.
std::string instructionTypeLabel(const nlohmann::json& record) {
  switch (recordIntOr(record, "instructionType", 0)) {
    case 1:
      return "普通指令";
    case 2:
      return "直发指令";
    case 5:
      return "自定义输入指令";
    default:
      return "未知";
  }
}

// Unlike the editor, this trims nothing and keeps a type the chooser does not offer, such as 3, so
// a request that only sets a flag carries the other fields as stored.
InstructionFields instructionFieldsOf(const nlohmann::json& record) {
  return {.name = recordText(record, "name"),
          .desc = recordText(record, "desc"),
          .type = static_cast<int>(recordIntOr(record, "instructionType", 1)),
          .defaultText = recordText(record, "defaultText"),
          .hintText = recordText(record, "hintText")};
}

BotInstructionListPage::BotInstructionListPage(ui::DialogRoute& route, std::string botId)
    : ConsoleListPage(route, std::move(botId),
                      {.title = "指令管理",
                       .emptyIcon = "larkbay-code-symbolic",
                       .emptyTitle = "暂无指令",
                       .emptyHint = "点击上方「添加」按钮添加指令"}) {
  // Called in this constructor's body, where virtual calls already reach the overrides below;
  // during the base constructor they would not.
  start();
}

core::Task<std::string> BotInstructionListPage::fetchList() {
  return listBotInstructions(botId());
}

core::Task<std::string> BotInstructionListPage::sendSort(std::vector<SortEntry> entries) {
  return changeInstructionSort(std::move(entries));
}

// A deletion is an edit too. The fourth argument, which sendHidden() uses for the hidden flag, is
// left unset here, and the 1 after it marks the deletion.
core::Task<std::string> BotInstructionListPage::sendDelete(const nlohmann::json& record) {
  return editInstruction(recordIntOr(record, "id", 0), botId(), instructionFieldsOf(record),
                         std::nullopt, 1);
}

std::string BotInstructionListPage::deleteQuestion(const nlohmann::json& record) const {
  return "确定删除指令「" + recordText(record, "name") + "」吗？此操作不可逆！";
}

// Builds the name with an optional badge, the description and a line of details. A record of type
// 2 whose id reads 17 ends with "类型: 直发指令 | ID: 17". An empty description adds no line, so such a
// card has two.
Gtk::Widget* BotInstructionListPage::cardLines(const nlohmann::json& record) {
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  first->pack_start(*instructionLine(recordText(record, "name"), "bots-list-name"),
                    Gtk::PACK_SHRINK);
  if (recordIntOr(record, "hidden", 0) == 1) {
    auto* badge = Gtk::make_managed<Gtk::Label>(kInstructionHiddenBadge);
    badge->get_style_context()->add_class("bots-list-badge");
    badge->set_valign(Gtk::ALIGN_CENTER);
    first->pack_start(*badge, Gtk::PACK_SHRINK);
  }
  lines->pack_start(*first, Gtk::PACK_SHRINK);
  const std::string desc = recordText(record, "desc");
  if (!desc.empty()) lines->pack_start(*instructionLine(desc, "bots-list-desc"), Gtk::PACK_SHRINK);
  lines->pack_start(*instructionLine("类型: " + instructionTypeLabel(record) +
                                         " | ID: " + recordText(record, "id"),
                                     "bots-list-meta"),
                    Gtk::PACK_SHRINK);
  return lines;
}

// The current state doubles as the value to send: a shown record, with hidden 0 or absent, gets 隐藏
// and calls setHidden(index, true), while a hidden one gets 取消隐藏 and passes false.
void BotInstructionListPage::addEditButtons(Gtk::Box& trailing, int index) {
  const bool shown = recordIntOr(instructions()[static_cast<std::size_t>(index)], "hidden", 0) == 0;
  auto* toggle = Gtk::make_managed<Gtk::Button>(shown ? "隐藏" : "取消隐藏");
  toggle->get_style_context()->add_class("bots-list-text");
  if (!shown) toggle->get_style_context()->add_class("bots-list-accent");
  toggle->set_valign(Gtk::ALIGN_CENTER);
  toggle->signal_clicked().connect([this, index, shown] { setHidden(index, shown); });
  trailing.pack_start(*toggle, Gtk::PACK_SHRINK);
}

void BotInstructionListPage::setHidden(int index, bool hidden) {
  // The index was fixed when the button was built, and the list may have become shorter since. The
  // size is cast to int so that the comparison stays signed.
  if (index < 0 || index >= static_cast<int>(instructions().size())) return;
  tasks().spawn(sendHidden(instructions()[static_cast<std::size_t>(index)], hidden));
}

// The record is taken by value, so the coroutine keeps its own copy even if the list changes
// during the wait.
core::Task<void> BotInstructionListPage::sendHidden(nlohmann::json record, bool hidden) {
  std::string answer;
  {
    app::LoadingScope loading;
    auto request = editInstruction(recordIntOr(record, "id", 0), botId(),
                                   instructionFieldsOf(record), hidden ? 1 : 0);
    answer = co_await std::move(request);
  }
  core::appLog("instruction hidden answer: " + answer);
  // A failure leaves the list as it is and passes 操作失败 as the fallback for the message.
  if (!successfulAnswer(answer)) {
    app::showToast(answerMessage(answer, kHideFailed));
    co_return;
  }
  app::showToast(hidden ? "已隐藏" : "已取消隐藏");
  // Reached only after success; the fresh records decide the badge and the button's label.
  auto reload = loadBotInstructions();
  co_await std::move(reload);
}

// Without a record the editor starts empty and creates; with one it edits. The builder owns copies
// of the id and the record and does not capture the page.
void BotInstructionListPage::openEditor(std::optional<nlohmann::json> record) {
  const std::string id = botId();
  showEditor([id, record = std::move(record)](ui::DialogRoute& route,
                                              std::function<void()> onSaved) -> Gtk::Widget* {
    return Gtk::make_managed<BotInstructionEditor>(route, id, record, std::move(onSaved));
  });
}

std::shared_ptr<ui::DialogRoute> openBotInstructionList(Gtk::Widget& context,
                                                        const std::string& botId) {
  // The builder copies botId, so the caller's string need not outlive this call.
  return ui::pushDialog(
      context,
      [botId](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<BotInstructionListPage>(route, botId);
      },
      {.barrierDismissible = true, .maxWidth = kConsoleListWidth, .maxHeight = kConsoleListHeight});
}

}  // namespace bots
