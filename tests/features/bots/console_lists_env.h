// A bot's instruction and quick-menu lists against the stand-in: the console's world of
// bots_test_env.h plus the composer's per-bot lists and the console's JSON endpoints over
// them.
#pragma once

#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>

#include <chrono>
#include <optional>

#include "core/proto/bot.pb.h"
#include "features/bots/bot_record.h"
#include "features/bots/views/bot_instruction_editor.h"
#include "features/bots/views/bot_instruction_list_page.h"
#include "features/bots/views/bot_menu_editor.h"
#include "features/bots/views/bot_menu_list_page.h"
#include "tests/features/bots/bots_test_env.h"
#include "tests/support/standin_bot_instructions.h"
#include "tests/support/standin_composer_lists.h"
#include "ui/lists/reorderable_list.h"

namespace botstest {

inline constexpr char kListBot[] = "390001";

inline proto::Instruction listInstruction(std::int64_t id, const std::string& name,
                                          std::optional<int> type, const std::string& desc = "") {
  proto::Instruction i;
  i.set_id(id);
  i.set_botid(kListBot);
  i.set_name(name);
  i.set_desc(desc);
  if (type) i.set_instructiontype(*type);
  i.set_defaulttext("默认" + name);
  i.set_hinttext("提示" + name);
  i.set_sort(id);
  return i;
}

inline proto::Menu listMenu(std::int64_t id, const std::string& name, std::optional<int> type,
                            const std::string& menuId, int action = 1,
                            const std::string& param = "") {
  proto::Menu m;
  m.set_id(id);
  m.set_botid(kListBot);
  if (!menuId.empty()) m.set_menuid(menuId);
  m.set_name(name);
  if (type) m.set_menutype(*type);
  m.set_menuaction(action);
  m.set_param(param);
  m.set_sort(id);
  return m;
}

class ConsoleListsEnv : public BotsEnv {
 protected:
  void SetUp() override {
    BotsEnv::SetUp();
    if (IsSkipped()) return;
    lists_ = std::make_unique<standin::ComposerListsStandin>(*service_);
    console_ = std::make_unique<standin::BotConsoleListsStandin>(*service_, lists_->botLists());
  }
  void TearDown() override {
    if (testsupport::haveDisplay()) {
      for (auto& d : ui::openDialogs(*page_)) d->pop();
      uitest::usePalette(ui::ChatThemeMode::light);
    }
    BotsEnv::TearDown();
    console_.reset();
    lists_.reset();
  }

  bots::BotInstructionListPage* openInstructions() {
    bots::openBotInstructionList(*page_, kListBot);
    auto* page = openDialog<bots::BotInstructionListPage>();
    if (page) waitFor([&] { return !openDialog<bots::BotInstructionListPage>()->loading(); });
    return openDialog<bots::BotInstructionListPage>();
  }
  bots::BotMenuListPage* openMenus() {
    bots::openBotMenuList(*page_, kListBot);
    auto* page = openDialog<bots::BotMenuListPage>();
    if (page) waitFor([&] { return !openDialog<bots::BotMenuListPage>()->loading(); });
    return openDialog<bots::BotMenuListPage>();
  }

  // The loading overlay is down and the page has its answer.
  bool settled(bots::ConsoleListPage& page) {
    return waitFor([&] { return !page.loading() && !overlay_->loadingShown(); });
  }

  // The dark palette, once the theme's colour transitions have run (pictures only).
  void useDark() {
    uitest::usePalette(ui::ChatThemeMode::dark);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    testsupport::runLoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
    uitest::settle();
  }

  std::size_t requestCount(const std::string& path) const {
    return service_->requestsTo(path).size();
  }
  nlohmann::json lastBody(const std::string& path) const {
    auto all = jsonBodies(path);
    return all.empty() ? nlohmann::json() : all.back();
  }

  // The card of record `index`, waiting until the list has placed it.
  Gtk::Widget* card(bots::ConsoleListPage& page, int index) {
    waitFor([&] { return page.rowWidget(index) != nullptr; });
    return page.rowWidget(index);
  }

  // Answers the open confirm dialog with the button `label`.
  void answerConfirm(const std::string& label) {
    ASSERT_TRUE(waitFor([&] { return openDialogCount() >= 2; }));
    auto open = ui::openDialogs(*page_);
    ASSERT_FALSE(open.empty());
    Gtk::Widget* content = open.back()->content();
    ASSERT_NE(content, nullptr);
    click(*content, label);
    uitest::settle();
  }

  std::vector<std::string> composerInstructionNames() const {
    std::vector<std::string> names;
    const auto& all = *lists_->botLists().instructions;
    auto it = all.find(kListBot);
    if (it == all.end()) return names;
    for (const auto& i : it->second) names.push_back(i.name());
    return names;
  }

  std::unique_ptr<standin::ComposerListsStandin> lists_;
  std::unique_ptr<standin::BotConsoleListsStandin> console_;
};

}  // namespace botstest
