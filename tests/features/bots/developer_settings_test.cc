// A bot's developer settings: the state read from the record, the subscription choice and
// its save and restore, the token reset with the addresses and the copies that follow it,
// the event switches, the linked pages, the failures, and the token kept out of the logs.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "features/bots/api.h"
#include "features/bots/views/console_parts.h"
#include "features/bots/views/developer_settings_page.h"
#include "tests/features/bots/bots_test_env.h"
#include "tests/integration/secrets/secret_scan.h"

namespace {

using namespace std::chrono_literals;
using bots::BotDeveloperSettingsPage;
using botstest::botRecord;

// Both tokens are plain letters and digits, so they read the same in an address, a JSON body or a
// log line, and a simple text search finds them anywhere. They must stay different from each
// other, because the reset test tells the old value from the new one by them.
constexpr char kToken[] = "tok3nCanary7Xq2Lm9Pz";
constexpr char kFreshToken[] = "fr3shCanary5Wv8Rt1Ky";

class DeveloperSettingsTest : public botstest::BotsEnv {
 protected:
  // Opens the page through its public entry point and finds the dialog by type, giving null when
  // there is none. It then waits for the event list, because the switches do not exist while that
  // loads. The record is taken by value, so a test can change or reuse its own copy afterwards.
  BotDeveloperSettingsPage* openSettings(nlohmann::json record) {
    bots::openBotDeveloperSettings(*page_, std::move(record));
    uitest::settle();
    auto* page = openDialog<BotDeveloperSettingsPage>();
    if (page) waitFor([page] { return !page->eventsLoading(); });
    return page;
  }
  // Lets the main loop finish the closing before it returns, so that the next openSettings cannot
  // pick up a page left from the round before.
  void closeAll() {
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
  }
  // Presses `label` in the dialog on top (the confirmation).
  void answerTop(const std::string& label) {
    // The last open dialog is the one on top. A failed ASSERT in this helper returns from the
    // helper alone; the calling test runs on with the failure recorded.
    auto open = ui::openDialogs(*page_);
    ASSERT_FALSE(open.empty());
    ASSERT_NE(open.back()->content(), nullptr);
    click(*open.back()->content(), label);
    uitest::settle();
  }
  std::string wsAddress(const std::string& token) {
    return std::string("wss://subscribe.bots.test/subscribe?token=") + token;
  }
  // The path is appended without a separator, so the base address has to end in a slash. The token
  // stands at the end of both addresses, which is why a reset has to change them together with the
  // token itself.
  std::string sendAddress(const std::string& token) {
    return service_->baseUrl() + "open-apis/v1/bot/send?token=" + token;
  }
};

TEST_F(DeveloperSettingsTest, SubscribeTypeAndLinkStopAsTheRecordGivesThem) {
  struct Case {
    nlohmann::json value;  // null: the key is absent
    bool websocket;
    bool paused;  // the same value as linkStop
  };
  // The number 1 and the text "1" count as set, and the other values read as off. The near misses
  // matter: 1.5 would become 1 if it were cut to an integer, and " 1" would become 1 in a parser
  // that skips leading spaces.
  const std::vector<Case> cases = {
      {nullptr, false, false}, {1, true, true},      {"1", true, true},
      {0, false, false},       {"0", false, false},  {"abc", false, false},
      {2, false, false},       {1.5, false, false},  {" 1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    nlohmann::json record = botRecord("b1", "甲", kToken);
    // Clearing both keys first makes the null case really mean an absent key, whatever botRecord
    // puts into the record.
    record.erase("subscribeType");
    record.erase("linkStop");
    if (!c.value.is_null()) {
      record["subscribeType"] = c.value;
      record["linkStop"] = c.value;
    }
    auto* page = openSettings(record);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->websocketViewShown(), c.websocket);
    EXPECT_EQ(page->warningShown(), c.paused);
    // Without this the next round would find two pages of the same type open.
    closeAll();
  }
}

// Follows one page through choosing, two saves and a restore, then opens it again from the same
// record. The record starts with the server address chosen and the subscription paused, so that
// every step has something visible to change.
TEST_F(DeveloperSettingsTest, ChoosingSavingAndRestoring) {
  nlohmann::json record = botRecord("b1", "甲", kToken);
  record["subscribeType"] = 0;
  record["linkStop"] = 1;
  record["link"] = "https://dev.example.net/hook";
  bots_->setBots({record});
  auto* page = openSettings(record);
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->websocketViewShown());
  EXPECT_EQ(page->linkField().get_text(), "https://dev.example.net/hook");

  // The radio changes the view at once; nothing is sent until "保存".
  const std::size_t before = service_->requests().size();
  // The request count was taken just before this click, so an unchanged count afterwards shows
  // that the choice stays local to the page.
  click(*page, "使用长连接接收事件");
  EXPECT_TRUE(page->websocketViewShown());
  EXPECT_EQ(page->subscribeType(), 1);
  EXPECT_EQ(service_->requests().size(), before);

  // The hidden link goes with the save, unchanged; an empty one goes as "".
  click(*page, "保存");
  ASSERT_TRUE(waitFor([&] { return toasted("保存成功"); }));
  auto saves = jsonBodies(standin::kEditLinkEndpoint);
  ASSERT_EQ(saves.size(), 1u);
  // The whole body is compared, so an additional key would fail here as well as a missing one.
  EXPECT_EQ(saves[0], (nlohmann::json{{"botId", "b1"},
                                      {"link", "https://dev.example.net/hook"},
                                      {"subscribeType", 1}}));
  click(*page, "将事件发送至开发者服务器");
  page->linkField().set_text("");
  click(*page, "保存");
  // Waits for the second request and not for the toast, because the first save has already shown
  // the same text.
  ASSERT_TRUE(waitFor([&] { return jsonBodies(standin::kEditLinkEndpoint).size() == 2; }));
  EXPECT_EQ(jsonBodies(standin::kEditLinkEndpoint)[1],
            (nlohmann::json{{"botId", "b1"}, {"link", ""}, {"subscribeType", 0}}));

  // A restore on the web API host hides the strip without reopening.
  ASSERT_TRUE(page->warningShown());
  // Two saves have gone through and the strip is still up: saving a subscription does not resume a
  // paused one.
  click(*page, "恢复订阅");
  ASSERT_TRUE(waitFor([&] { return toasted("恢复成功"); }));
  EXPECT_FALSE(page->warningShown());
  const std::vector<nlohmann::json> restores = {{{"botId", "b1"}}};
  EXPECT_EQ(jsonBodies(standin::kResetLinkEndpoint), restores);

  // Reopening reads the record it is given again.
  closeAll();
  // The test's own record still holds type 0 and linkStop 1, as the page worked on a copy. The old
  // view and the strip therefore come back, although a save and a restore succeeded in between.
  page = openSettings(record);
  EXPECT_FALSE(page->websocketViewShown());
  EXPECT_TRUE(page->warningShown());
}

// One token feeds three values: itself and the two addresses built around it. The test checks all
// three before the reset, after a cancelled one and after a confirmed one, and then what lands on
// the clipboard.
TEST_F(DeveloperSettingsTest, ResetTokenUpdatesTheAddressesAndTheCopies) {
  bots_->setBots({botRecord("b1", "甲", kToken)});
  // Fixes the token that the service hands out at the next reset, so the expected addresses can be
  // written down beforehand.
  bots_->setNextToken(kFreshToken);
  auto* page = openSettings(botRecord("b1", "甲", kToken));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->websocketValue().value(), wsAddress(kToken));
  EXPECT_EQ(page->sendValue().value(), sendAddress(kToken));
  EXPECT_EQ(page->tokenValue().value(), kToken);
  // Shown masked until revealed.
  for (bots::SecretValue* v : {&page->websocketValue(), &page->tokenValue(), &page->sendValue()}) {
    // The shown text may still hold the rest of the address; what must be missing from it is the
    // token.
    EXPECT_EQ(v->shownText().find(kToken), std::string::npos);
  }
  // The token value stays revealed through the reset, so the new token is expected in clear text
  // further down, while the subscription address is still masked there.
  page->tokenValue().setRevealed(true);
  EXPECT_EQ(page->tokenValue().shownText(), kToken);

  // Cancelled: nothing is sent.
  click(*page, "重置");
  answerTop("取消");
  EXPECT_TRUE(service_->requestsTo(standin::kResetTokenEndpoint).empty());
  EXPECT_EQ(page->token(), kToken);

  // The cancelled confirmation is gone, so the button has to be pressed again to get a new one.
  click(*page, "重置");
  answerTop("确认");
  ASSERT_TRUE(waitFor([&] { return toasted("重置成功"); }));
  EXPECT_EQ(page->tokenValue().shownText(), kFreshToken);
  EXPECT_EQ(page->websocketValue().value(), wsAddress(kFreshToken));
  EXPECT_EQ(page->sendValue().value(), sendAddress(kFreshToken));

  // The copies carry the whole new text, also while it shows masked.
  overlay_->closeAll();
  // Makes sure that the copy below really starts from a masked value; otherwise it would not show
  // that copying ignores the mask.
  EXPECT_FALSE(page->websocketValue().revealed());
  page->websocketValue().copy();
  ASSERT_TRUE(waitFor([&] { return toasted("已复制"); }));
  EXPECT_EQ(clipboardText(), wsAddress(kFreshToken));
  page->sendValue().copy();
  // The first copy has already raised its toast, so the next two are recognised by the clipboard's
  // content.
  ASSERT_TRUE(waitFor([&] { return clipboardText() == sendAddress(kFreshToken); }));
  page->tokenValue().copy();
  ASSERT_TRUE(waitFor([&] { return clipboardText() == kFreshToken; }));
}

TEST_F(DeveloperSettingsTest, SwitchesShowWhatTheServerHolds) {
  // Four kinds of value for the same flag: the number 1, the text "1", the number 0 and the
  // boolean true. The number 1 alone turns a switch on. This is stricter than subscribeType, where
  // the text "1" counts too.
  bots_->setEvents("b1", {{"messageReceiveNormal", 1},
                          {"messageReceiveInstruction", "1"},
                          {"groupJoin", 0},
                          {"botSetting", true}});
  auto* page = openSettings(botRecord("b1", "甲", kToken));
  ASSERT_NE(page, nullptr);
  struct Row {
    const char* type;
    bool on;
  };
  // groupLeave, botFollowed and botUnfollowed are not in the answer set above, and an event the
  // server does not mention shows as off.
  for (const Row& r : {Row{"messageReceiveNormal", true}, Row{"messageReceiveInstruction", false},
                       Row{"groupJoin", false}, Row{"groupLeave", false},
                       Row{"botFollowed", false}, Row{"botUnfollowed", false},
                       Row{"botSetting", false}}) {
    Gtk::Switch* toggle = page->eventSwitch(r.type);
    ASSERT_NE(toggle, nullptr) << r.type;
    EXPECT_EQ(toggle->get_active(), r.on) << r.type;
  }
  EXPECT_NE(uitest::findLabel(*page, "机器人相关事件"), nullptr);

  // A flip sends the change and shows the reload's answer.
  bots_->setDelay(standin::kEventListEndpoint, 200ms);
  // The event list answers 200 ms late from here on, which leaves time to see the state between
  // the flip and the reload.
  page->eventSwitch("groupJoin")->set_active(true);
  // Checked without running the main loop first, so the flip itself has to enter the loading state
  // and not some later callback.
  EXPECT_TRUE(page->eventsLoading());
  EXPECT_EQ(page->eventSwitch("groupJoin"), nullptr) << "the indicator replaces the switches";
  ASSERT_TRUE(waitFor([page] { return !page->eventsLoading(); }));
  const std::vector<nlohmann::json> edits = {
      {{"botId", "b1"}, {"eventType", "groupJoin"}, {"status", 1}}};
  EXPECT_EQ(jsonBodies(standin::kEventEditEndpoint), edits);
  // The switch is looked up again after the reload, because the one flipped above was taken away
  // while the list loaded. A pointer kept from before must not be used.
  EXPECT_TRUE(page->eventSwitch("groupJoin")->get_active());

  // A refused change falls back to the server's state.
  bots_->failWithCode(standin::kEventEditEndpoint, -1);
  // The service refuses this edit, so its stored state stays off, and the reload that follows puts
  // the switch back to that.
  page->eventSwitch("botFollowed")->set_active(true);
  ASSERT_TRUE(waitFor([page] { return !page->eventsLoading(); }));
  EXPECT_FALSE(page->eventSwitch("botFollowed")->get_active());
  // Two edits in total: the accepted one and the refused one. Setting the switch back to off did
  // not send a third.
  EXPECT_EQ(jsonBodies(standin::kEventEditEndpoint).size(), 2u);
}

// Runs three actions through two kinds of failure, six rounds on one page: an answer with the code
// -1 and a failed HTTP request. Both must end in the same toast, with the loading indicator gone
// and the page's state untouched.
TEST_F(DeveloperSettingsTest, FailuresShowTheirTexts) {
  nlohmann::json record = botRecord("b1", "甲", kToken);
  // The button "恢复订阅" belongs to the strip of a paused subscription, so the record has to be
  // paused for the third case.
  record["linkStop"] = 1;
  bots_->setBots({record});
  auto* page = openSettings(record);
  ASSERT_NE(page, nullptr);
  struct Case {
    const char* endpoint;
    const char* button;
    const char* toast;
  };
  for (const Case& c : {Case{standin::kResetTokenEndpoint, "重置", "重置失败"},
                        Case{standin::kEditLinkEndpoint, "保存", "保存失败"},
                        Case{standin::kResetLinkEndpoint, "恢复订阅", "恢复失败"}}) {
    SCOPED_TRACE(c.toast);
    for (bool http : {false, true}) {
      // Toasts are dropped so that the second round of a case cannot be satisfied by the first
      // round's text, and failures are cleared so that just one kind is active at a time.
      overlay_->closeAll();
      bots_->clearFailures();
      if (http) {
        bots_->failHttp(c.endpoint);
      } else {
        bots_->failWithCode(c.endpoint, -1);
      }
      click(*page, c.button);
      // Resetting the token asks for confirmation, while the other two act at once. The label is
      // turned into a std::string because comparing two char pointers would compare addresses.
      if (std::string(c.button) == "重置") answerTop("确认");
      ASSERT_TRUE(waitFor([&] { return toasted(c.toast); }));
      EXPECT_FALSE(overlay_->loadingShown());
    }
  }
  // Six failed rounds later the page still holds the old token and still shows the subscription as
  // paused.
  EXPECT_EQ(page->token(), kToken);
  EXPECT_TRUE(page->warningShown());

  // A message from the server is shown instead of the fixed text.
  overlay_->closeAll();
  bots_->clearFailures();
  // This answer has the same code -1 as before but brings a message of its own, and that message
  // then takes the place of "保存失败".
  service_->onJson("POST", standin::kEditLinkEndpoint, nullptr, -1, "地址不可用");
  click(*page, "保存");
  ASSERT_TRUE(waitFor([&] { return toasted("地址不可用"); }));
}

TEST_F(DeveloperSettingsTest, LinkedPagesOpenInItsPlace) {
  std::vector<std::pair<std::string, nlohmann::ordered_json>> editors;
  std::vector<std::string> lists;
  // The slots are replaced by recorders that hold references to the two vectors above, so they may
  // be called only while this test runs.
  bots::botConsoleSlots().openSettingsFormEditor = [&](Gtk::Widget&, const std::string& botId,
                                                       const nlohmann::ordered_json& fields) {
    editors.emplace_back(botId, fields);
  };
  bots::botConsoleSlots().openInstructionList = [&](Gtk::Widget&, const std::string& botId) {
    lists.push_back("instructions " + botId);
  };
  bots::botConsoleSlots().openMenuList = [&](Gtk::Widget&, const std::string& botId) {
    lists.push_back("menus " + botId);
  };
  // An ordered_json keeps the keys in the order they were written, here id before type, and the
  // editor gets its fields in that same type.
  const nlohmann::ordered_json form =
      nlohmann::ordered_json::array({{{"id", "city"}, {"type", "input"}}});
  struct Case {
    nlohmann::json settingJson;  // null: absent
    nlohmann::ordered_json fields;
  };
  // The setting counts when it is text that parses to an array. An absent key, text holding an
  // object, broken text, and an array stored directly instead of as text all open the editor with
  // an empty list.
  const std::vector<Case> cases = {
      {nullptr, nlohmann::ordered_json::array()},
      {"{\"a\":1}", nlohmann::ordered_json::array()},
      {"not json", nlohmann::ordered_json::array()},
      {nlohmann::json::parse(form.dump()), nlohmann::ordered_json::array()},
      {form.dump(), form},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settingJson.dump());
    nlohmann::json record = botRecord("b7", "甲", kToken);
    if (!c.settingJson.is_null()) record["settingJson"] = c.settingJson;
    auto* page = openSettings(record);
    ASSERT_NE(page, nullptr);
    editors.clear();
    // The page closes itself before it calls the slot, so the pointer must not be used after this
    // line.
    page->openBotSettingsForm();
    uitest::settle();
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_EQ(editors[0].first, "b7");
    EXPECT_EQ(editors[0].second, c.fields);
    EXPECT_EQ(openDialogCount(), 0) << "the settings close first";
  }
  openSettings(botRecord("b7", "甲", kToken))->openInstructionList();
  uitest::settle();
  EXPECT_EQ(openDialogCount(), 0);
  openSettings(botRecord("b7", "甲", kToken))->openMenuList();
  uitest::settle();
  // The menu list was opened from a second page, since the first one closed when the instruction
  // list opened.
  EXPECT_EQ(lists, (std::vector<std::string>{"instructions b7", "menus b7"}));
}

// Drives the paths that handle a token, successful and failing, while the log, stdout and stderr
// are recorded, then searches all three for both tokens. Any new code path that touches the token
// belongs in the recorded block.
TEST_F(DeveloperSettingsTest, TheTokenNeverReachesTheLogOrTheOutput) {
  const std::vector<secrets::Canary> canaries = {{"bot token", kToken},
                                                 {"reset token", kFreshToken}};
  bots_->setBots({botRecord("b1", "甲", kToken)});
  bots_->setNextToken(kFreshToken);
  secrets::OutputCapture capture(dir_.path());
  testsupport::LogCapture log;
  capture.start();
  {
    // The list, a failed list, the page, a reset and a failed reset.
    ASSERT_FALSE(core::blockOn(bots::getMyBots()).empty());
    auto* page = openSettings(botRecord("b1", "甲", kToken));
    ASSERT_NE(page, nullptr);
    click(*page, "重置");
    answerTop("确认");
    ASSERT_TRUE(waitFor([&] { return toasted("重置成功"); }));
    // From here the reset and the bot list fail at HTTP level, because error paths are where a
    // whole request or answer is easily written to the log. A failed list comes back empty and
    // does not throw.
    bots_->failHttp(standin::kResetTokenEndpoint);
    bots_->failHttp(standin::kMyBotsEndpoint);
    EXPECT_TRUE(core::blockOn(bots::getMyBots()).empty());
    click(*page, "重置");
    answerTop("确认");
    ASSERT_TRUE(waitFor([&] { return toasted("重置失败"); }));
    closeAll();
  }
  // The capture ends before the search, so the recorded text is complete and the results below are
  // reported on the real output.
  capture.stop();
  std::vector<std::string> found = secrets::findCanaries("log", log.text(), canaries);
  for (const auto& f : secrets::findCanaries("stdout", capture.out(), canaries)) found.push_back(f);
  for (const auto& f : secrets::findCanaries("stderr", capture.err(), canaries)) found.push_back(f);
  EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
  // An empty log would pass the search without proving anything, so some lines must have been
  // recorded.
  EXPECT_FALSE(log.lines().empty()) << "the failures were logged";
}

}  // namespace
