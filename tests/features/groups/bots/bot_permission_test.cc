// The bot permission dialog: what each load answer shows, saving one switch, a refused save
// that turns it back and reloads, and answers that arrive after the dialog closed.
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <chrono>

#include "features/groups/group_bot_permission.h"
#include "features/groups/views/group_bot_permission_dialog.h"
#include "tests/features/groups/bots/group_bots_env.h"

namespace groupbots {
namespace {

using groups::GroupBotPermissionDialog;

constexpr char kBot[] = "b3";

// The description is built from the name, so it is present and non-empty unless a test removes it.
nlohmann::json permission(const std::string& key, const std::string& name, bool enabled) {
  return {{"key", key}, {"name", name}, {"description", name + "的说明"}, {"enabled", enabled}};
}

// The order fixes the switch indices used below: 0 is read, 1 is atAll, 2 is kick. The parameter
// gives the same list as it looks once atAll has been enabled on the server.
nlohmann::json threePermissions(bool atAll = false) {
  return nlohmann::json::array({permission("read", "读取群消息", true),
                                permission("atAll", "@全体成员", atAll),
                                permission("kick", "移出成员", false)});
}

std::string envelope(const nlohmann::json& permissions) {
  return standin::jsonEnvelope({{"permissions", permissions}});
}

// A test prepares the server's answer, calls open(), and then reads the dialog through dialog_.
// That pointer is only borrowed, so it must not be used after the route has closed.
class BotPermissionTest : public GroupBotsTest {
 protected:
  // Returns after the first load has ended, so the answer to be tested has to be in place before
  // the call. It uses EXPECT because gtest's ASSERT macros need a function returning void.
  GroupBotPermissionDialog* open() {
    route_ = GroupBotPermissionDialog::show(*host_, kGroup, kBot, "天气小助手");
    dialog_ = topAs<GroupBotPermissionDialog>();
    EXPECT_NE(dialog_, nullptr);
    EXPECT_TRUE(waitFor([&] { return !dialog_->loading(); }));
    uitest::settle();
    return dialog_;
  }
  std::string errorShown() { return dialog_->error().value_or(""); }
  // Stops at the first index without a switch, so an error page or an empty list gives an empty
  // vector.
  std::vector<bool> switches() {
    std::vector<bool> on;
    for (int i = 0; Gtk::Switch* s = dialog_->switchAt(i); ++i) on.push_back(s->get_active());
    return on;
  }

  std::shared_ptr<ui::DialogRoute> route_;
  GroupBotPermissionDialog* dialog_ = nullptr;
};

// Unreadable or malformed answers carry the "FormatException: " prefix, while a refusal with code
// 0 carries "Exception: " and the server's msg, or a fixed text if there is none. In every case
// the retry button is there and no switch is.
TEST_F(BotPermissionTest, EachBrokenLoadAnswerShowsItsTextWithRetry) {
  // Puts a valid record ahead of the broken one. The expectation that no switch appears then shows
  // that one bad record rejects the whole list, not just itself.
  auto withRecord = [](nlohmann::json record) {
    return envelope(nlohmann::json::array({permission("read", "读取", true), std::move(record)}));
  };
  nlohmann::json noDescription = permission("x", "某权限", true);
  noDescription.erase("description");
  const std::string kFormat = "FormatException: ";
  struct Case {
    const char* what;
    std::string body;
    std::string text;
  } cases[] = {
      {"no list", standin::jsonEnvelope({{"other", 1}}),
       kFormat + groups::kPermissionListMissing},
      {"no data", R"({"code":1,"msg":"ok"})", kFormat + groups::kPermissionListMissing},
      {"list not an array", standin::jsonEnvelope({{"permissions", {{"read", true}}}}),
       kFormat + groups::kPermissionListMissing},
      {"empty key", withRecord(permission("", "某权限", true)),
       kFormat + groups::kPermissionBadRecord},
      {"no description", withRecord(noDescription), kFormat + groups::kPermissionBadRecord},
      {"numeric enabled", withRecord({{"key", "x"}, {"name", "某"}, {"description", ""},
                                      {"enabled", 1}}),
       kFormat + groups::kPermissionBadRecord},
      {"element not an object", withRecord("read"), kFormat + groups::kPermissionBadRecord},
      {"refused with msg", standin::jsonEnvelope(nullptr, 0, "机器人不在群内"),
       "Exception: 机器人不在群内"},
      {"code 0 without msg", R"({"code":0})", std::string("Exception: ") + groups::kPermissionLoadFailed},
      {"not JSON", "<html>502</html>", kFormat + groups::kPermissionUnreadable},
      {"failed request", "", kFormat + groups::kPermissionUnreadable},
      {"JSON array", "[1,2]", kFormat + groups::kPermissionUnreadable},
  };
  for (const auto& c : cases) {
    // The body is served as it stands, so it can be something other than JSON.
    admin_->setPermissionLoadBody(c.body);
    open();
    EXPECT_EQ(errorShown(), c.text) << c.what;
    EXPECT_NE(uitest::findLabel(*dialog_, c.text), nullptr) << c.what;
    EXPECT_NE(uitest::findButton(*dialog_, "重试"), nullptr) << c.what;
    EXPECT_EQ(dialog_->switchAt(0), nullptr) << c.what;
    route_->pop();
    uitest::settle();
  }
  // "重试" loads again and shows the list once the server answers well.
  admin_->setPermissionLoadBody(R"({"code":0})");
  open();
  // Removes the scripted body, so the permissions put on the next line are what the server answers
  // with.
  admin_->setPermissionLoadBody(std::nullopt);
  admin_->putPermissions(kBot, kGroup, threePermissions());
  // Taken before the press because the count includes earlier loads. The wait below needs both
  // conditions: loading() alone could still be false from the previous answer.
  const std::size_t loads = requestsTo(standin::kPermissionGetEndpoint);
  pressInTop("重试");
  ASSERT_TRUE(waitFor([&] { return requestsTo(standin::kPermissionGetEndpoint) > loads &&
                                   !dialog_->loading(); }));
  EXPECT_FALSE(dialog_->error());
  EXPECT_EQ(switches(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(lastJson(standin::kPermissionGetEndpoint),
            (nlohmann::json{{"botId", kBot}, {"groupId", kGroup}}));
  snap(*dialog_, "permission_dialog");
}

// An empty array is a valid list, unlike the missing one in the test above: no error text, no
// switches, only the title.
TEST_F(BotPermissionTest, AnEmptyListShowsOnlyTheHeader) {
  admin_->putPermissions(kBot, kGroup, nlohmann::json::array());
  open();
  EXPECT_FALSE(dialog_->error());
  EXPECT_TRUE(dialog_->permissions().empty());
  EXPECT_EQ(dialog_->switchAt(0), nullptr);
  EXPECT_NE(uitest::findLabel(*dialog_, "天气小助手 权限管理"), nullptr);
  EXPECT_FALSE(route_->barrierDismissible());
}

TEST_F(BotPermissionTest, AFlipSendsOnlyItsKeyAndWaitsForTheAnswer) {
  admin_->putPermissions(kBot, kGroup, threePermissions());
  open();
  // Changing the switch starts the save at once, so saving() is already true on the next check,
  // before the answer has been awaited.
  dialog_->switchAt(1)->set_active(true);
  // The switch stays where the user put it; the others wait for the answer.
  EXPECT_TRUE(dialog_->saving());
  EXPECT_TRUE(dialog_->switchAt(1)->get_active());
  EXPECT_FALSE(dialog_->switchAt(0)->get_sensitive());
  ASSERT_TRUE(waitToast(groups::kPermissionSaved));
  EXPECT_FALSE(dialog_->saving());
  EXPECT_TRUE(dialog_->switchAt(0)->get_sensitive());
  // Only the flipped key is sent. The two unchanged permissions must stay out of the request, so
  // it cannot overwrite them on the server.
  EXPECT_EQ(lastJson(standin::kPermissionEditEndpoint),
            (nlohmann::json{{"botId", kBot}, {"groupId", kGroup}, {"permissions", {{"atAll", true}}}}));
  EXPECT_EQ(requestsTo(standin::kPermissionEditEndpoint), 1u);
  // Confirms that the server stored the change and left the other two as they were.
  EXPECT_EQ(admin_->permissions(kBot, kGroup), threePermissions(true));
}

// Two changes have to meet in the end result: kick, at index 2, goes back to off, and atAll, at
// index 1, turns on although nobody touched it in this dialog. The second can only come from the
// reload after the refusal.
TEST_F(BotPermissionTest, ARefusedSaveTurnsTheSwitchBackAndShowsTheServersList) {
  admin_->putPermissions(kBot, kGroup, threePermissions());
  // Meanwhile someone enabled "@全体成员" on the server.
  admin_->refuseKey("kick", threePermissions(true));
  open();
  const std::size_t loads = requestsTo(standin::kPermissionGetEndpoint);
  dialog_->switchAt(2)->set_active(true);
  ASSERT_TRUE(waitToast(groups::kPermissionSaveFailed));
  EXPECT_FALSE(toastShown("该权限暂不可修改")) << "the refusal's own text is not shown";
  // The toast does not mark the end of the reload, so the switches are read only after another
  // load request has been seen and both flags have dropped.
  ASSERT_TRUE(waitFor([&] { return requestsTo(standin::kPermissionGetEndpoint) > loads &&
                                   !dialog_->loading() && !dialog_->saving(); }));
  EXPECT_EQ(switches(), (std::vector<bool>{true, true, false}));
}

// Closes the dialog while a load or a save is still unanswered. The late refusal must then neither
// raise a toast nor start the reload that a refused save causes in an open dialog.
TEST_F(BotPermissionTest, AnswersAfterClosingAreDropped) {
  using namespace std::chrono_literals;
  admin_->putPermissions(kBot, kGroup, threePermissions());
  struct Case {
    const char* what;
    const char* path;
  } cases[] = {{"load", standin::kPermissionGetEndpoint},
               {"save", standin::kPermissionEditEndpoint}};
  for (const auto& c : cases) {
    // The first load must succeed at normal speed, so the slow handler is installed only after the
    // dialog is open.
    open();
    // Clears earlier toasts so that the check for none at the end concerns this round alone.
    toasts_->closeAll();
    const auto delay = 300ms;
    service_->on("POST", c.path, [delay](const standin::RecordedRequest&) {
      return standin::Reply{.body = standin::jsonEnvelope(nullptr, 0, "迟到的答复"), .delay = delay};
    });
    const std::size_t sent = requestsTo(c.path);
    if (std::string(c.what) == "load") {
      dialog_->reload();
    } else {
      dialog_->switchAt(0)->set_active(false);
    }
    // The request must have arrived before the dialog closes; otherwise there would be no late
    // answer to drop.
    ASSERT_TRUE(waitRequests(c.path, sent + 1)) << c.what;
    // Counted after the request under test, so in the load case that request is already included
    // and any increase means a new load.
    const std::size_t loads = requestsTo(standin::kPermissionGetEndpoint);
    findIconButton(*dialog_, "关闭")->clicked();
    // The dialog is closing, so the borrowed pointer is cleared before the loop runs again.
    dialog_ = nullptr;
    // Allows 300 ms for the delayed reply plus 400 ms of margin. The wait below keeps the main
    // loop running so that the answer is really delivered.
    const auto answered = std::chrono::steady_clock::now() + delay + 400ms;
    waitFor([&] { return std::chrono::steady_clock::now() >= answered; });
    settleAnswers();
    EXPECT_TRUE(toastTexts().empty()) << c.what;
    EXPECT_EQ(requestsTo(standin::kPermissionGetEndpoint), loads) << c.what;
    admin_ = std::make_unique<standin::GroupBotAdminStandin>(*service_, lists_->groupLists());
    admin_->putPermissions(kBot, kGroup, threePermissions());
  }
}

}  // namespace
}  // namespace groupbots
