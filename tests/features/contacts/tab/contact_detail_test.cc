// The tab around the list: the search field's Escape, the contact detail's header and its
// instruction list.
#include <chrono>

#include "app/nav/session_reset.h"
#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "features/contacts/pages/install_pages.h"
#include "tests/features/contacts/tab/tab_test_env.h"
#include "tests/support/synth_keys.h"

namespace {

using tabtest::TabTest;

// Stores a profile for one friend, one bot and one group, which the detail pane shows when the
// matching row is tapped.
class DetailTest : public TabTest {
 protected:
  void SetUp() override {
    TabTest::SetUp();
    // A skip in the base SetUp returns only from that function, so without this check the lines
    // below would run on a fixture that was not fully set up.
    if (IsSkipped()) return;
    proto::User2 user;
    user.set_userid("f-1");
    user.set_nickname("Abby Chen");
    user.mutable_attr()->set_introduction("喜欢爬山");
    user.set_isvip(1);
    user.add_medals()->set_name("元老");
    info_->putUser(user);
    proto::Bot bot;
    bot.set_botid("b-1");
    bot.set_botname("天气小助手");
    bot.set_botdescription("每天早上播报天气");
    info_->putBot(bot);
    proto::Group group;
    group.set_groupid("g-1");
    group.set_name("读书会");
    group.set_introduction("每月读一本书");
    info_->putGroup(group);
  }
  bool paneShows(const std::string& text) {
    return testsupport::runLoopUntil([&] { return tabtest::showsText(detail(), text); });
  }
  // Reads the provider and not the widgets, so a test can check the names at once, without waiting
  // for the pane to redraw.
  std::vector<std::string> instructionNames() {
    std::vector<std::string> out;
    for (const auto& i : container_->get(contacts::contactInstructionsProvider)->get()) {
      out.push_back(i.name);
    }
    return out;
  }
};

proto::Instruction instruction(const std::string& name, const std::string& desc) {
  proto::Instruction i;
  i.set_name(name);
  i.set_desc(desc);
  return i;
}

// Escape with Shift, Control or Alt held must change nothing. A plain Escape empties the text, the
// filter keyword and the focus together, and only while the field has the focus.
TEST_F(DetailTest, EscapeClearsOnlyAPlainPressInTheFocusedField) {
  openTab();
  Gtk::Entry& field = tab_->searchField();
  GdkWindow* window = window_->window().get_window()->gobj();
  field.grab_focus();
  field.set_text("abby");
  uitest::settle();
  for (guint held : {GDK_SHIFT_MASK, GDK_CONTROL_MASK, GDK_MOD1_MASK}) {
    testsupport::pressKey(window, GDK_KEY_Escape, held);
    uitest::settle();
    EXPECT_EQ(field.get_text(), "abby") << held;
    EXPECT_TRUE(field.is_focus());
  }
  // The filter must have kept its keyword too, not just the text in the field.
  EXPECT_EQ(page().model().keyword(), "abby");
  testsupport::pressKey(window, GDK_KEY_Escape);
  uitest::settle();
  EXPECT_EQ(field.get_text(), "");
  EXPECT_FALSE(field.is_focus());
  EXPECT_EQ(page().model().keyword(), "");

  // Unfocused, Escape leaves the text.
  field.set_text("bob");
  window_->window().unset_focus();
  testsupport::pressKey(window, GDK_KEY_Escape);
  uitest::settle();
  EXPECT_EQ(field.get_text(), "bob");
}

// A friend's introduction stands bare, while those of a bot and a group follow "简介：". The ID line
// here uses an ASCII colon, unlike the full-width one in the application pane. Each section is
// expanded before the tap because a collapsed one has no rows.
TEST_F(DetailTest, IntroductionPrefixAndTheAsciiColon) {
  openTab();
  expand("好友");
  tap("Abby Chen");
  ASSERT_TRUE(paneShows("喜欢爬山"));  // a friend: no prefix
  EXPECT_TRUE(tabtest::showsText(detail(), "ID:f-1"));
  EXPECT_TRUE(tabtest::showsText(detail(), "元老"));
  EXPECT_NE(tabtest::buttonLabelled(detail(), "聊天"), nullptr);
  expand("机器人");
  tap("天气小助手");
  ASSERT_TRUE(paneShows("简介：每天早上播报天气"));
  EXPECT_TRUE(tabtest::showsText(detail(), "ID:b-1"));
  expand("我加入的群聊");
  tap("读书会");
  ASSERT_TRUE(paneShows("简介：每月读一本书"));
}

TEST_F(DetailTest, InstructionsBelongToTheShownRowOnly) {
  lists_->putBotInstructions("b-1",
                             {instruction("/天气", "查询天气"), instruction("/预报", "七天")});
  // The friend gets an instruction of its own, so that a late answer put on the wrong row would be
  // recognisable by name.
  lists_->putBotInstructions("f-1", {instruction("/慢", "晚到的")});
  openTab();
  expand("机器人");
  tap("天气小助手");
  ASSERT_TRUE(paneShows("查询天气"));
  EXPECT_EQ(instructionNames(), (std::vector<std::string>{"/天气", "/预报"}));

  // The friend's answer is slow; the bot is selected again before it arrives.
  lists_->setDelay(std::chrono::milliseconds(400));
  expand("好友");
  tap("Abby Chen");
  EXPECT_TRUE(instructionNames().empty());  // another row: the bot's are gone at once
  expand("机器人");
  // The bot's second answer now comes without delay and overtakes the friend's, which is still
  // waiting.
  lists_->setDelay(std::chrono::milliseconds(0));
  tap("天气小助手");
  ASSERT_TRUE(paneShows("查询天气"));
  // Long after the friend's answer came, the bot's instructions still show.
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(700));
  // The condition above is never true, so the loop ran for the full 700 ms, well past the friend's
  // 400 ms. Had the late answer been taken for the current row, "/慢" would stand here.
  EXPECT_EQ(instructionNames(), (std::vector<std::string>{"/天气", "/预报"}));
  EXPECT_FALSE(tabtest::showsText(detail(), "晚到的"));
}

TEST_F(DetailTest, SelectionEndsWithTheSession) {
  openTab();
  expand("好友");
  tap("Abby Chen");
  // Makes sure there is a selection to lose; otherwise the check after the reset would pass
  // without proving anything.
  ASSERT_FALSE(container_->get(contacts::selectedContactProvider)->get().empty());
  // The reset as sign-out runs it, with the steps the pages install.
  contacts::installPages();
  // installPages has to run first, since it adds the reset steps that this call carries out.
  app::resetSessionProviders(*container_->get(app::sessionResetProvider));
  // Other features may still have state listed here, so only names that belong to the contacts and
  // the removal lookup count as failures.
  for (const auto& name : app::sessionStateLeft(*container_)) {
    EXPECT_EQ(name.find("Contact"), std::string::npos) << name;
    EXPECT_EQ(name.find("memberRemov"), std::string::npos) << name;
  }
  EXPECT_TRUE(container_->get(contacts::selectedContactProvider)->get().empty());
  EXPECT_TRUE(instructionNames().empty());
}

}  // namespace
