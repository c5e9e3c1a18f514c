// The contact remarks page: filling from the friend's record (only a JSON list gives rows),
// the length checks before any request (a key-less pair is dropped and not counted), a save
// that closes the page, publishes the remarks and renames the conversation (back to the
// friend's own name when the remark name is cleared), refusals and failures. Pictures.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/launch.h"
#include "core/proto/user.pb.h"
#include "core/store/db_util.h"
#include "core/store/table_creator.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_info_panels.h"
#include "features/contacts/pages/contact_remarks_page.h"
#include "features/conversations/conversation_list.h"
#include "tests/features/chat/chat_info/chat_info_test_env.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_group_settings.h"
#include "tests/ui/support/ui_test.h"
#include "ui/theme/palette.h"

namespace {

constexpr char kFriend[] = "100002";

class RemarksTest : public chattest::ChatServiceTest {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    ChatServiceTest::SetUp();
    uitest::initGtkmm();
    // The tables are made before the same file is opened as the chat database, as the conversation
    // list needs them there.
    ASSERT_TRUE(core::blockOn(core::ensureTables(core::TableCreator(dir_.file("chat.db")))));
    core::blockOn(core::DBUtil::instance().openChatDb(dir_.file("chat.db")));
    settings_ = std::make_unique<standin::GroupSettingsStandin>(*service_, *info_);
    conversationsServer_ = std::make_unique<standin::ConversationsStandin>(*service_);
    // The list starts with the remark name "芳姐" while the friend's own name is "王芳", so a rename
    // in either direction shows.
    conversationsServer_->setConversations(
        {standin::conversationEntry(kFriend, proto::CT_P2P, "芳姐", "明天见", 0)});
    putFriend(R"([{"key":"公司","value":"栎桥科技"}])");
    contacts::installContactRemarks();
    window_ = std::make_unique<uitest::TestWindow>(600, 700);
  }
  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    // The page goes before the container it was built with, and the drained loop runs what its
    // closing has queued.
    window_.reset();
    testsupport::drainLoop();
    container_->get(chat::chatInfoPanelProvider)->set("");
    container_->get(chat::chatInfoSubPanelProvider)->set("");
    ChatServiceTest::TearDown();
    core::blockOn(core::DBUtil::instance().close());
    conversationsServer_.reset();
    settings_.reset();
  }

  // Stores the text for the other remarks as it is, so that a test can also give one that is not
  // JSON.
  void putFriend(const std::string& other) {
    proto::User2 user;
    user.set_userid(kFriend);
    user.set_nickname("王芳");
    user.mutable_remarks()->set_name("芳姐");
    user.mutable_remarks()->set_phone("13900001111");
    user.mutable_remarks()->set_other(other);
    info_->putUser(user);
  }
  void load() {
    countPublishes(kFriend);
    // Read before the load starts, so the wait below is for a publish of this load and not for an
    // earlier one.
    const int before = publishes_[kFriend];
    auto run = core::launch(notifier(kFriend)->loadChatInfo(proto::CT_P2P));
    ASSERT_TRUE(waitForPublishes(kFriend, before + 1));
    testsupport::drainLoop();
  }
  void loadList() {
    auto list = container_->get(conversations::conversationListProvider);
    // The refresh doesn't hand back its result, so the state is watched until the one conversation
    // is there.
    list->refreshConversations();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return list->state().size() == 1; }));
  }
  std::string listedName() {
    auto list = container_->get(conversations::conversationListProvider);
    return list->state().empty() ? "" : list->state().front()->conversationName;
  }
  contacts::ContactRemarksPage& showPage() {
    // The builder is looked up as the side panel does it, so the page must have been registered by
    // installContactRemarks() in SetUp.
    const auto* build = chat::chatInfoSideView(chat::kPanelRemarkSetting, proto::CT_P2P);
    EXPECT_NE(build, nullptr);
    auto* page = dynamic_cast<contacts::ContactRemarksPage*>((*build)(*container_, {nullptr, kFriend}));
    // The old page is fetched before it is replaced and deleted after it. A reference from an
    // earlier showPage() is therefore dead once this has run.
    Gtk::Widget* old = window_->window().get_child();
    window_->setContent(*page);
    delete old;
    uitest::settle();
    page_ = page;
    return *page;
  }
  void pressSave() {
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(*page_, "保存"));
    ASSERT_NE(button, nullptr);
    button->clicked();
  }
  // For tests that expect nothing to happen and so have no condition to wait for: a few rounds
  // give a wrong request, toast or publish the time to show up.
  void settleAnswers() {
    for (int i = 0; i < 5; ++i) {
      testsupport::drainLoop();
      uitest::settle();
    }
  }
  std::size_t saves() const { return requestsTo(standin::kSaveRemarksEndpoint); }
  nlohmann::json lastSave() {
    auto sent = service_->requestsTo(standin::kSaveRemarksEndpoint);
    // With exceptions off, a body that is not JSON gives a discarded value, which fails the
    // comparison instead of ending the test with a throw.
    return sent.empty() ? nlohmann::json() : nlohmann::json::parse(sent.back().body, nullptr, false);
  }

  testsupport::TempDir dir_;
  std::unique_ptr<standin::GroupSettingsStandin> settings_;
  std::unique_ptr<standin::ConversationsStandin> conversationsServer_;
  std::unique_ptr<uitest::TestWindow> window_;
  contacts::ContactRemarksPage* page_ = nullptr;
};

TEST(RemarkText, OnlyAJsonListFillsPairs) {
  struct Case {
    std::string text;
    std::size_t pairs;
    bool json;
  };
  // A pair without a value still counts, so the first text gives 2. An object is JSON but gives no
  // pairs, and "12" would parse as JSON yet is not taken as such: only a list or an object is.
  const Case cases[] = {{R"([{"key":"公司","value":"栎桥科技"},{"key":"邮箱"}])", 2, true},
                        {"[]", 0, true},
                        {R"({"key":"a","value":"b"})", 0, true},
                        {"不是JSON", 0, false},
                        {"", 0, false},
                        {"12", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(contacts::remarkPairsOf(c.text).size(), c.pairs);
    EXPECT_EQ(contacts::isJsonText(c.text), c.json);
  }
  // The pair without a key is left out of the text, and the other keeps its key before its value.
  EXPECT_EQ(contacts::remarkOthersText({{"", "没有键"}, {"公司", "栎桥"}}),
            R"([{"key":"公司","value":"栎桥"}])");
}

TEST_F(RemarksTest, FillsFromTheRecordOnce) {
  load();
  auto& page = showPage();
  EXPECT_EQ(page.nameField().get_text(), "芳姐");
  EXPECT_EQ(page.phoneField().get_text(), "13900001111");
  ASSERT_EQ(page.pairs().size(), 1u);
  EXPECT_EQ(page.pairs()[0].key, "公司");
  // A later publish keeps the user's edits.
  page.nameField().set_text("芳芳");
  // A copy of the current information with another remark name, published as a later load would do
  // it. The page has already been filled, so the typed "芳芳" must stay.
  chat::ChatInfo again = info(kFriend);
  again.remarkName = "别的";
  chat::updateChatInfo(*notifier(kFriend), again);
  settleAnswers();
  EXPECT_EQ(page.nameField().get_text(), "芳芳");
}

TEST_F(RemarksTest, LengthChecksComeBeforeAnyRequest) {
  load();
  auto& page = showPage();
  struct Case {
    std::string name, phone, longValue;
    const char* toast;
  };
  const std::string twenty(20, 'a');
  // Each case passes the checks before its own: 21 letters fail on the name, 20 pass it and 21
  // digits or letters fail on the phone, and only then does the list count. The second name has 21
  // characters but 63 bytes. In the last case the list becomes [{"key":"k","value":"…"}], which is
  // 24 characters around the 200, so 224.
  const Case cases[] = {
      {std::string(21, 'a'), "1", "", contacts::kRemarkNameTooLong},
      {"备注名备注名备注名备注名备注名备注名备注名", "1", "", contacts::kRemarkNameTooLong},
      {twenty, twenty + "1", "", contacts::kRemarkPhoneTooLong},
      {twenty, twenty, std::string(200, 'x'), contacts::kRemarkOthersTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast);
    // The toast of the case before would otherwise be counted with this one's.
    toasts_->closeAll();
    page.nameField().set_text(c.name);
    page.phoneField().set_text(c.phone);
    while (!page.pairs().empty()) page.removePair(0);
    if (!c.longValue.empty()) {
      page.addPair();
      // The entries are found by their accessible names, which end in the number of the row,
      // starting at 1.
      auto* key = dynamic_cast<Gtk::Entry*>(uitest::findWidget(page, [](Gtk::Widget& w) {
        return dynamic_cast<Gtk::Entry*>(&w) && w.get_accessible()->get_name() == "备注项1";
      }));
      ASSERT_NE(key, nullptr);
      key->set_text("k");
      auto* value = dynamic_cast<Gtk::Entry*>(uitest::findWidget(page, [](Gtk::Widget& w) {
        return dynamic_cast<Gtk::Entry*>(&w) && w.get_accessible()->get_name() == "备注内容1";
      }));
      ASSERT_NE(value, nullptr);
      // In GTK a maximum of 0 means no limit. With a limit set, the entry would cut the text and
      // the length check might never be reached.
      value->set_max_length(0);
      value->set_text(c.longValue);
    }
    pressSave();
    settleAnswers();
    EXPECT_EQ(toastTexts(), std::vector<std::string>{c.toast});
    // The toast alone doesn't show that the check came first; no request may have been sent
    // either.
    EXPECT_EQ(saves(), 0u);
  }
}

TEST_F(RemarksTest, SaveClosesPublishesAndRenamesWithoutKeylessPairs) {
  load();
  loadList();
  auto panel = container_->get(chat::chatInfoPanelProvider);
  // A successful save closes the page by emptying this provider, so it must be set first or the
  // wait below would end at once.
  panel->set(chat::kPanelRemarkSetting);
  auto& page = showPage();
  const std::string twenty(20, 'a');
  // These 20 characters take 60 bytes, so the save goes through only if characters are counted.
  page.nameField().set_text("备注名备注名备注名备注名备注名备注名备注");  // 20 characters
  page.phoneField().set_text(twenty);
  // A pair without a key, its value far beyond the 200: dropped, not counted.
  page.removePair(0);
  page.addPair();
  auto* value = dynamic_cast<Gtk::Entry*>(uitest::findWidget(page, [](Gtk::Widget& w) {
    return dynamic_cast<Gtk::Entry*>(&w) && w.get_accessible()->get_name() == "备注内容1";
  }));
  ASSERT_NE(value, nullptr);
  // Only the value is filled and the key stays empty, so the saved list is "[]" despite the 300
  // characters.
  value->set_text(std::string(300, 'v'));
  // Both counts are taken just before the save. The checks below expect one publish more and no
  // new request for the user's information, so the page has to publish what it saved itself.
  const int before = publishes_[kFriend];
  const std::size_t infoAsks = requestsTo(standin::kUserInfoPath);
  pressSave();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return panel->get().empty(); }));
  EXPECT_EQ(lastSave(), (nlohmann::json{{"friendId", kFriend},
                                        {"name", "备注名备注名备注名备注名备注名备注名备注"},
                                        {"phone", twenty},
                                        {"others", "[]"}}));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{contacts::kRemarksSaved});
  EXPECT_EQ(info(kFriend).remarkName, "备注名备注名备注名备注名备注名备注名备注");
  EXPECT_EQ(info(kFriend).remarkOther, "[]");
  EXPECT_EQ(publishes_[kFriend], before + 1);
  EXPECT_EQ(requestsTo(standin::kUserInfoPath), infoAsks);
  EXPECT_EQ(listedName(), "备注名备注名备注名备注名备注名备注名备注");

  // Cleared: the friend's own name comes back in the list.
  panel->set(chat::kPanelRemarkSetting);
  auto& again = showPage();
  again.nameField().set_text("");
  pressSave();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return panel->get().empty(); }));
  EXPECT_EQ(info(kFriend).remarkName, "");
  // With no remark name left, the list falls back to the nickname that putFriend() stored.
  EXPECT_EQ(listedName(), "王芳");
}

TEST_F(RemarksTest, RefusalsToastAndFailuresStaySilent) {
  // Replaces the record from SetUp and must come before load(), which reads it.
  putFriend("不是JSON");
  load();
  auto panel = container_->get(chat::chatInfoPanelProvider);
  panel->set(chat::kPanelRemarkSetting);
  auto& page = showPage();
  EXPECT_TRUE(page.pairs().empty());
  settings_->refuse(standin::kSaveRemarksEndpoint, 0, "备注保存失败");
  const int before = publishes_[kFriend];
  pressSave();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"备注保存失败"});
  // A refused save leaves the page open, so the user's input is kept.
  EXPECT_EQ(panel->get(), chat::kPanelRemarkSetting);
  // Stored text that is not JSON is replaced by "[]".
  EXPECT_EQ(lastSave()["others"], "[]");

  toasts_->closeAll();
  // Replaces the refusal set above, so the second save meets only the lost connection.
  settings_->refuse(standin::kSaveRemarksEndpoint, 1, "");
  settings_->setOffline(standin::kSaveRemarksEndpoint, true);
  pressSave();
  // The failed attempt is still recorded, which makes the second save visible although the page
  // shows nothing.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return saves() == 2; }));
  settleAnswers();
  EXPECT_TRUE(toastTexts().empty());
  EXPECT_EQ(panel->get(), chat::kPanelRemarkSetting);
  // Neither the refused save nor the failed one may publish, so the count is the one from before
  // both.
  EXPECT_EQ(publishes_[kFriend], before);
  EXPECT_EQ(info(kFriend).remarkName, "芳姐");
}

TEST_F(RemarksTest, Pictures) {
  load();
  auto& page = showPage();
  page.addPair();
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    uitest::settle();
    // The returned text is empty when no picture was written, so this checks the writing and not
    // the looks.
    EXPECT_FALSE(uitest::writeSnapshot(
                     page, std::string("contact_remarks/page_") +
                               (mode == ui::ChatThemeMode::light ? "light" : "dark"),
                     ui::palette().surface)
                     .empty());
  }
  // The palette is shared by the process, so the tests that follow get light back.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
