// The LLM bot settings' world: the bot console's (window, toasts, stand-in, signed-in user)
// with the LLM settings endpoints, whose saves feed the chat's parameter answer.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>

#include "features/bots/llm/llm_editors.h"
#include "features/bots/llm/llm_settings_page.h"
#include "features/bots/llm/llm_vendor_chooser.h"
#include "tests/features/bots/bots_test_env.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_llm_settings.h"
#include "ui/controls/searchable_select.h"

namespace llmtest {

inline constexpr char kBot[] = "300007";
inline constexpr char kBotName[] = "智能助手";

class LlmEnv : public botstest::BotsEnv {
 protected:
  void SetUp() override {
    BotsEnv::SetUp();
    if (IsSkipped()) return;
    lists_ = std::make_unique<standin::ComposerListsStandin>(*service_);
    llm_ = std::make_unique<standin::LlmSettingsStandin>(
        *service_, standin::LlmSettingsLinks{
                       .putLlmParams = lists_->llmParamsWriter(),
                       .botName = [](const std::string&) { return std::string(kBotName); }});
    // The vendors' pictures: the custom vendor's on the image base, the others at its address.
    standin::serveCustomVendorIcon(*service_, "cdn/image/");
    llm_->setVendors(standin::demoLlmVendors(service_->baseUrl() + "cdn/image/model-other.png"));
  }

  void TearDown() override {
    if (testsupport::haveDisplay()) {
      for (auto& d : ui::openDialogs(*page_)) d->pop();
      uitest::settle();
      testsupport::drainLoop();
    }
    llm_.reset();
    lists_.reset();
    BotsEnv::TearDown();
  }

  // Opens the page and waits for both load answers.
  bots::LlmBotSettingsPage* openPage(const std::string& botId = kBot) {
    bots::openLlmBotSettingsPage(*page_, *container_, botId);
    auto* page = openDialog<bots::LlmBotSettingsPage>();
    if (!page) return nullptr;
    waitFor([&] { return page->loadAnswers() == 2; });
    return page;
  }

  // The text of every key field after the page has shown its stored settings.
  static nlohmann::json stored(nlohmann::json over) {
    nlohmann::json base = {
        {"id", 7},           {"isBigModel", 1},           {"isNeedReply", 1},
        {"llmId", 1},        {"llmName", "通义千问"},     {"llmModelName", "qwen-max"},
        {"key", ""},         {"prompt", "你好 {{city}}"}, {"llmBaseUrl", ""},
        {"historyCount", 5}, {"paramJson", ""},           {"mcpJson", ""}};
    for (auto& [k, v] : over.items()) base[k] = v;
    return base;
  }

  // The last save's body as it was sent.
  std::string lastSaveBody() const {
    auto saves = service_->requestsTo(standin::kLlmSaveEndpoint);
    return saves.empty() ? std::string() : saves.back().body;
  }
  std::size_t saveCount() const { return service_->requestsTo(standin::kLlmSaveEndpoint).size(); }

  void type(Gtk::Widget& field, const std::string& text) {
    field.grab_focus();
    uitest::settle();
    for (gunichar c : Glib::ustring(text)) uitest::typeCharacter(*window_, c);
    uitest::settle();
  }

  std::unique_ptr<standin::ComposerListsStandin> lists_;
  std::unique_ptr<standin::LlmSettingsStandin> llm_;
};

}  // namespace llmtest
