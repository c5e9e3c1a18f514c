#include "features/files/views/webdav_mounts_panel.h"

#include <gtest/gtest.h>

#include "features/account/medals.h"
#include "features/chat/chat_info.h"
#include "features/files/views/webdav_mount_editor.h"
#include "tests/features/files/webdav_test_env.h"
#include "ui/dialogs/dialog_host.h"

namespace {

using webdavtest::kGroup;
using webdavtest::kOwner;

class WebdavPanelTest : public webdavtest::WebdavUiTest {
 protected:
  // A skip in the base SetUp returns only from that function, so this one goes on with world_
  // still null. It must stop there, because setOwner dereferences container_.
  void SetUp() override {
    WebdavUiTest::SetUp();
    if (!world_) return;
    account::setBetaTester(false);
    setOwner(kOwner);
  }
  // Runs after a skipped SetUp as well. The beta flag is set through free functions outside the
  // fixture, so it is reset here to keep it from reaching the next test.
  void TearDown() override {
    account::resetBetaTester();
    WebdavUiTest::TearDown();
  }
  // Starts from a copy of the current chat info so that only the owner changes.
  void setOwner(const std::string& masterId) {
    auto info = container_->get(chat::chatInfoProvider, std::string(kGroup));
    chat::ChatInfo next = info->state();
    next.masterId = masterId;
    chat::updateChatInfo(*info, next);
  }
  void addMount(const std::string& name, const std::string& password = "pw-1") {
    world_->mounts.addMount({.groupId = kGroup, .mountName = name,
                             .webdavUrl = "http://127.0.0.1:9/", .webdavUserName = "alice",
                             .webdavPassword = password, .webdavRootPath = "/dav"});
  }
  // The panel as the cloud button opens it: the list loaded, the dialog shown.
  void openPanel() {
    route_ = files::openWebdavMountsPanel(*anchor_, *container_, kGroup);
    reload();
  }
  // A load of the group's list, until its answer is published.
  void reload() {
    // The listener is registered before the load starts so that the answer cannot be missed. The
    // subscription is declared after the flag and therefore ends before the flag it writes to goes
    // away.
    bool published = false;
    auto holder = container_->get(files::groupMountsProvider, std::string(kGroup));
    auto subscription = holder->listen([&](const auto&) { published = true; });
    holder->startLoad();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return published; }));
    uitest::settle();
  }
  bool shows(const std::string& text) { return uitest::findLabel(window(), text) != nullptr; }
  Gtk::Button* button(const std::string& label) {
    // Gives null when there is no such button, which tests use to check that one is absent.
    return dynamic_cast<Gtk::Button*>(uitest::findButton(window(), label));
  }
  Gtk::Entry* entry(const char* hint) { return uitest::findEntry(window(), hint); }
  // One with only the panel open, two with the editor on top of it.
  std::size_t dialogs() { return ui::openDialogs(*anchor_).size(); }
  // Needs an open editor, since the entries are looked up by their hints and used without a null
  // check.
  void fill(const files::MountFields& f) {
    entry("挂载名称")->set_text(f.mountName);
    entry("WebDAV地址")->set_text(f.webdavUrl);
    entry("WebDAV用户名")->set_text(f.webdavUserName);
    entry("WebDAV密码")->set_text(f.webdavPassword);
    entry("WebDAV根路径")->set_text(f.webdavRootPath);
  }

  std::shared_ptr<ui::DialogRoute> route_;
};

// Ownership decides first: a member with the medal who is not the owner still reads the "no
// mounts" text. For the owner, the medal or member state 1 opens the list, state 0 without the
// medal gives the members-only text, and state 2 without the medal gives neither text nor list.
TEST_F(WebdavPanelTest, WhoSeesWhat) {
  addMount("团队资料");
  struct Case {
    const char* name;
    std::string masterId;
    int isVip;
    bool beta;
    const char* shown;      // null: neither text
    bool listed;            // 创建配置 and the row
  } cases[] = {
      {"member, not the owner", "u-other", 1, true, files::kNoMounts, false},
      {"owner, no member, no medal", kOwner, 0, false, files::kMountsMembersOnly, false},
      {"owner with the beta medal", kOwner, 0, true, nullptr, true},
      {"owner and member", kOwner, 1, false, nullptr, true},
      {"owner of an unknown member state", kOwner, 2, false, nullptr, false},
  };
  for (const Case& c : cases) {
    setOwner(c.masterId);
    core::currentUser.set_isvip(c.isVip);
    account::setBetaTester(c.beta);
    openPanel();
    // Both texts are checked in every case, so a null `shown` demands that both be missing. The
    // null test comes first because a std::string cannot be built from null.
    for (const char* text : {files::kNoMounts, files::kMountsMembersOnly}) {
      EXPECT_EQ(shows(text), c.shown && std::string(c.shown) == text) << c.name << " " << text;
    }
    EXPECT_EQ(button(files::kCreateMount) != nullptr, c.listed) << c.name;
    EXPECT_EQ(shows("团队资料"), c.listed) << c.name;
    route_->pop();
    // Lets the work left by closing finish, so that the next round does not search a window still
    // holding this panel.
    testsupport::drainLoop();
  }
}

TEST_F(WebdavPanelTest, TheBetaFlagIsReadWhenThePanelIsMade) {
  // The fixture signs in a member, who would see the list whatever the medal says.
  core::currentUser.set_isvip(0);
  openPanel();
  account::setBetaTester(true);
  reload();
  EXPECT_TRUE(shows(files::kMountsMembersOnly));
}

TEST_F(WebdavPanelTest, CreateChecksThenSavesAndReloads) {
  openPanel();
  button(files::kCreateMount)->clicked();
  uitest::settle();
  ASSERT_NE(entry("挂载名称"), nullptr);
  EXPECT_FALSE(entry("WebDAV密码")->get_visibility());

  button("保 存")->clicked();
  EXPECT_TRUE(waitForToast("请填写挂载名称"));
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "盘";
  // With its 21 characters, the name is one over the limit; every field is filled, so the length
  // check is the one that answers.
  fill({twenty + "盘", "http://dav.example/", "alice", "秘密", "/dav"});
  button("保 存")->clicked();
  EXPECT_TRUE(waitForToast("挂载名称过长"));
  EXPECT_TRUE(world_->service.requestsTo(standin::kMountCreateEndpoint).empty());

  entry("挂载名称")->set_text(twenty);
  button("保 存")->clicked();
  ASSERT_TRUE(waitForToast(files::kMountCreated));
  // The new row comes with a reload of the list, so it is awaited separately from the toast.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shows(twenty); }));
  EXPECT_EQ(dialogs(), 1u);  // the editor closed, the panel stays
  const auto sent = nlohmann::json::parse(
      world_->service.requestsTo(standin::kMountCreateEndpoint).at(0).body);
  // Comparing parsed JSON ignores the order of keys but fails on an extra or missing one.
  EXPECT_EQ(sent, nlohmann::json::parse(
                      R"({"groupId":"g-500","mountName":")" + twenty +
                      R"(","webdavUrl":"http://dav.example/","webdavUserName":"alice",)"
                      R"("webdavPassword":"秘密","webdavRootPath":"/dav"})"));
  uitest::writeSnapshot(window(), "webdav_mounts_panel_light", ui::palette().background);
}

TEST_F(WebdavPanelTest, EditStartsFromTheDecryptedRecordAndAFailedSaveOnlyLogs) {
  addMount("旧名称", "旧密码");
  openPanel();
  button("编辑")->clicked();
  uitest::settle();
  ASSERT_NE(entry("WebDAV密码"), nullptr);
  EXPECT_EQ(entry("WebDAV密码")->get_text(), "旧密码");
  EXPECT_EQ(entry("挂载名称")->get_text(), "旧名称");
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    uitest::settle();
    uitest::writeSnapshot(window(),
                          mode == ui::ChatThemeMode::light ? "webdav_mount_editor_light"
                                                           : "webdav_mount_editor_dark",
                          ui::palette().background);
  }
  uitest::usePalette(ui::ChatThemeMode::light);

  // Three saves follow from the same open editor: a failed request is only logged, a refusal shows
  // the server's text, and a success closes it. Failures are cleared in between so that one script
  // does not shape the next answer.
  world_->mounts.failHttp();
  entry("挂载名称")->set_text("新名称");
  button("保 存")->clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return world_->logged(files::kMountEditFailed); }));
  // Gives a toast the chance to appear before its absence is checked.
  testsupport::drainLoop();
  EXPECT_TRUE(toasts_->toastTexts().empty());
  EXPECT_EQ(dialogs(), 2u);

  world_->mounts.clearFailures();
  world_->mounts.refuse(0, "名称重复");
  button("保 存")->clicked();
  EXPECT_TRUE(waitForToast("名称重复"));
  EXPECT_EQ(dialogs(), 2u);

  world_->mounts.clearFailures();
  button("保 存")->clicked();
  ASSERT_TRUE(waitForToast(files::kMountEdited));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shows("新名称"); }));
  EXPECT_EQ(world_->mounts.mounts(kGroup).at(0).mountName, "新名称");
  // Only the name was edited; the password read into the form has to go back to the server
  // unchanged.
  EXPECT_EQ(world_->mounts.mounts(kGroup).at(0).webdavPassword, "旧密码");
}

TEST_F(WebdavPanelTest, AFailedCreateLogsWithoutToast) {
  openPanel();
  button(files::kCreateMount)->clicked();
  uitest::settle();
  // Set after the panel is open, because opening it needs a list load that succeeds.
  world_->mounts.failHttp();
  fill({"名称", "http://h/", "u", "p", "/"});
  button("保 存")->clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return world_->logged(files::kMountCreateFailed); }));
  testsupport::drainLoop();
  EXPECT_TRUE(toasts_->toastTexts().empty());
}

TEST_F(WebdavPanelTest, RemovalAsksThenReloads) {
  addMount("第一个");
  addMount("第二个");
  addMount("第三个");
  openPanel();
  // The second row's 移除.
  std::vector<Gtk::Button*> removes;
  // Returning false for each widget keeps the search going, so the visitor collects every match
  // instead of stopping at the first.
  uitest::findWidget(window(), [&](Gtk::Widget& w) {
    auto* b = dynamic_cast<Gtk::Button*>(&w);
    if (b && b->get_label() == "移除") removes.push_back(b);
    return false;
  });
  ASSERT_EQ(removes.size(), 3u);
  removes[1]->clicked();
  uitest::settle();
  ASSERT_TRUE(shows(files::kRemoveMountQuestion));

  // While the question is up the first mount goes elsewhere and the list reloads: the
  // second row is now at index 0 and the third at index 1.
  files::removeMount(*container_, kGroup, 1).detach();
  ASSERT_TRUE(waitForToast(files::kMountRemoved));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !shows("第一个"); }));
  ASSERT_TRUE(shows(files::kRemoveMountQuestion));

  ASSERT_NE(button("确 认"), nullptr);
  // The confirmation has to follow the mount that was asked about and not its old row. By now
  // index 1 holds the third mount, yet the one removed must be the second, with id 2.
  button("确 认")->clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !shows("第二个"); }));
  EXPECT_TRUE(shows("第三个"));
  const auto deletes = world_->service.requestsTo(standin::kMountDeleteEndpoint);
  // The first request comes from the direct removeMount call above, the second from the confirmed
  // question.
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(deletes[0].body), nlohmann::json::parse(R"({"id":1})"));
  EXPECT_EQ(nlohmann::json::parse(deletes[1].body), nlohmann::json::parse(R"({"id":2})"));

  // A refusal shows the server's text and the list stays.
  world_->mounts.refuse(0, "无权删除");
  files::removeMount(*container_, kGroup, 3).detach();
  EXPECT_TRUE(waitForToast("无权删除"));
  EXPECT_TRUE(shows("第三个"));
}

}  // namespace
