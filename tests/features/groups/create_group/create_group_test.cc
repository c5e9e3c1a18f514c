// Group creation: the checks in order, the avatar size gate through the real chooser, the
// upload and the request, a refusal and an upload failure keeping the input, and the
// category picker with its disabled chips. Pictures of the dialog and the picker.
#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/toast/toast_overlay.h"
#include "core/async/launch.h"
#include "core/config/media_config.h"
#include "core/config/media_urls.h"
#include "core/proto/group.pb.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/files/file_pickers.h"
#include "features/files/object_store_region.h"
#include "features/files/upload_service.h"
#include "features/groups/group_creation.h"
#include "features/groups/views/create_group_dialog.h"
#include "features/groups/views/group_category_picker.h"
#include "tests/app/app_test_env.h"
#include "tests/support/file_chooser.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_object_store.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/palette.h"

namespace {

// Keys both the canned answer set by answerCreate() and the lookup of recorded requests in
// creates(), so the two have to name the same path.
constexpr char kCreatePath[] = "v1/group/create-group";
constexpr char kCategoryPath[] = "v1/group/category";

// Two categories with two subitems each, and a third without subItems that the parser drops. Tests
// address chips by position in this list: (0, 1) is id 102 and (1, 1) is id 203, so a reordering
// breaks them. The brace depth matters as well, because nlohmann turns a list made up of pairs
// that start with a string into an object.
nlohmann::json twoLevels() {
  return {{"category",
           {{{"name", "兴趣爱好"},
             {"subItems", {{{"id", 101}, {"name", "运动"}}, {{"id", 102}, {"name", "摄影"}}}}},
            {{"name", "学习交流"},
             {"subItems", {{{"id", 201}, {"name", "编程"}}, {{"id", 203}, {"name", "栎桥官方"}}}}},
            {{"name", "没有子项"}}}}};
}

TEST(GroupCreationRules, ChecksInOrderWithUtf16Lengths) {
  // Each emoji lies outside the basic plane: one character, two UTF-16 units, four UTF-8 bytes.
  // The string is therefore 10 characters, 20 units and 40 bytes, and a limit counted in
  // characters or in bytes would give other verdicts below.
  const std::string twentyUnits = "😀😀😀😀😀😀😀😀😀😀";  // 10 characters, 20 units
  struct Case {
    std::string avatar, name, intro;
    std::optional<std::string> error;
  };
  // The first three rows fill in one more field each, so the expected message moves from the
  // avatar to the name to the introduction. Row one lacks all three and still expects the avatar's
  // message alone, which pins the order.
  const Case cases[] = {
      {"", "", "", "请选择头像"},
      {"a.png", "", "", "请填写群名称"},
      {"a.png", "名", "", "请填写群简介"},
      {"a.png", twentyUnits, "简介", std::nullopt},
      {"a.png", twentyUnits + "a", "简介", "群名称过长"},  // 11 characters, 21 units
      {"a.png", std::string(20, 'a'), "简介", std::nullopt},
      {"a.png", " ", " ", std::nullopt},  // taken as typed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(groups::createGroupInputError(c.avatar, c.name, c.intro), c.error) << c.name;
  }
  // 10 * 1024 * 1024 is 10485760: the limit itself passes and one byte more does not.
  EXPECT_TRUE(groups::avatarSizeAccepted(10485760));
  EXPECT_FALSE(groups::avatarSizeAccepted(10485761));
  // No choice turns into an empty text and id 0, the same values the create request is expected to
  // carry when the user picks no category.
  EXPECT_EQ(groups::categoryTextOf(std::nullopt), "");
  EXPECT_EQ(groups::categoryIdOf(std::nullopt), 0);
  // The text joins both names with a hyphen, while the id comes from the subitem; the category
  // object here has no id at all.
  const groups::GroupCategoryChoice choice{{{"name", "兴趣爱好"}}, {{"id", 102}, {"name", "摄影"}}};
  EXPECT_EQ(groups::categoryTextOf(choice), "兴趣爱好-摄影");
  EXPECT_EQ(groups::categoryIdOf(choice), 102);
}

TEST(GroupCreationRules, CategoryAnswersOfTheWrongShapeGiveNothing) {
  // The list sits under data and counts when code is 1. Three categories go in and two come out.
  const auto listed = groups::categoriesOfAnswer({{"code", 1}, {"data", twoLevels()}});
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 2u) << "a category without subItems is left out";
  // Four broken answers: data absent, category a number instead of a list, good data under code 0,
  // and an array where an object is expected. Each has to end in an empty result and not in an
  // exception from the JSON access.
  for (const nlohmann::json& answer :
       {nlohmann::json{{"code", 1}}, nlohmann::json{{"code", 1}, {"data", {{"category", 3}}}},
        nlohmann::json{{"code", 0}, {"data", twoLevels()}}, nlohmann::json::array()}) {
    EXPECT_FALSE(groups::categoriesOfAnswer(answer)) << answer.dump();
  }
}

// Runs the real dialog inside a toast overlay in a test window, with the HTTP service and the
// object store answering locally. Tests set the answers first, act on the dialog, then wait on the
// main loop, because uploads and requests finish later.
class CreateGroupTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so none of the members below are built. GoogleTest
    // still calls TearDown, which is why the same check stands there.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    // Keeps GTK's file chooser inside this process. Through the desktop portal it would be a
    // window of another process, which choose() could not drive. It has to be set before the first
    // chooser is created.
    g_setenv("GTK_USE_PORTAL", "0", TRUE);
    uitest::initGtkmm();
    AppTest::SetUp();
    store_ = std::make_unique<standin::StandinObjectStore>(*service_);
    store_->serveTokenEndpoints();
    // The settings are copied, changed and put back as a whole. The CDN bases and the region cache
    // are reset afterwards, so that nothing worked out from an earlier test's hosts stays in use.
    core::Settings s = core::settings();
    s.objectStoreUploadHost = "";
    s.objectStoreRegionHost = store_->regionHost();
    s.imageCdnBase = service_->baseUrl() + "cdn/image/";
    core::setSettings(s);
    core::resetCdnBases();
    files::clearRegionCache();
    core::saveSessionToken("token-groups");
    // The list already holds g-new, the id that the successful create answer returns, so the newly
    // created group has a conversation to open.
    conversations_ = std::make_unique<standin::ConversationsStandin>(
        *service_, std::vector<standin::ConversationEntry>{
                       standin::conversationEntry("c-first", proto::CT_P2P, "第一个会话"),
                       standin::conversationEntry("g-new", proto::CT_GROUP, "新群")});
    // The default category answer; a test can register another for the same path later, as the
    // picker test does for its refusal.
    service_->onJson("GET", kCategoryPath, twoLevels());
    container_ = std::make_unique<core::Container>();
    window_ = std::make_unique<uitest::TestWindow>(1000, 760);
    // Managed widgets belong to the container they are added to, so the window's widget tree owns
    // the overlay and overlay_ merely points at it.
    overlay_ = Gtk::make_managed<app::ToastOverlay>();
    overlay_->add(*Gtk::make_managed<Gtk::Box>());
    window_->setContent(*overlay_);
    uitest::settle();
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    // A chooser left open by a failed test is dismissed first, then the dialogs, while the window
    // that holds them still exists.
    testsupport::cancelFileChooser();
    for (auto& d : ui::openDialogs(*overlay_)) d->pop();
    uitest::usePalette(ui::ChatThemeMode::light);
    testsupport::drainLoop();
    // Widgets go before the container they were given, and the container before the services it
    // talks to. The loop is drained on both sides of the window's end, so queued callbacks run
    // while what they use is still there. overlay_ dangles from here on.
    window_.reset();
    testsupport::drainLoop();
    container_.reset();
    conversations_.reset();
    store_.reset();
    files::clearRegionCache();
    // Drops the token saved in SetUp, which is global and would otherwise reach the next test.
    core::sessionToken.clear();
    AppTest::TearDown();
  }

  // Searches the open dialogs from the back of the list, so a picker opened over the create dialog
  // is looked at first. Entries that are closed but still listed are skipped. Returns null when no
  // open dialog contains a T.
  template <class T>
  T* top() {
    auto open = ui::openDialogs(*overlay_);
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      if (!(*it)->isOpen()) continue;
      if (auto* w = uitest::findWidget(*(*it)->content(),
                                       [](Gtk::Widget& x) { return dynamic_cast<T*>(&x); })) {
        return dynamic_cast<T*>(w);
      }
    }
    return nullptr;
  }

  // The result is null if the dialog did not open, so a test should assert on it before use.
  groups::CreateGroupDialog* openDialog() {
    groups::showCreateGroupDialog(*container_, *overlay_);
    uitest::settle();
    return top<groups::CreateGroupDialog>();
  }

  // An ASSERT in a helper leaves the helper and not the test; after a failed choice the test goes
  // on and its next wait fails too. The same holds for click().
  void choose(const std::string& path) {
    ASSERT_TRUE(testsupport::chooseInFileChooser(path)) << "no file chooser, or " << path;
  }

  // Writes filler and not a picture, which is enough where the size alone is under test. The
  // temporary stream closes at the end of its statement, so the full size is on disk when the path
  // is returned.
  std::string writeFile(const std::string& name, std::size_t size) {
    const std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
  }
  // A real 8 by 8 image with an alpha channel, for tests that upload the avatar. fill() takes
  // RGBA, so 0x3366ccff is an opaque blue.
  std::string writePng(const std::string& name) {
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 8, 8);
    pixbuf->fill(0x3366ccff);
    const std::string path = dir_.file(name);
    pixbuf->save(path, "png");
    return path;
  }

  // Compares whole texts. A toast still listed from an earlier step matches at once, so a repeated
  // action needs something else to wait on.
  bool toasted(const std::string& text) const {
    for (const auto& t : overlay_->toastTexts()) {
      if (t == text) return true;
    }
    return false;
  }
  bool waitForToast(const std::string& text) {
    return testsupport::runLoopUntil([&] { return toasted(text); });
  }
  // clicked() emits the signal directly, so the handlers have run up to their first suspension
  // when this returns.
  static void click(Gtk::Widget& root, const std::string& label) {
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(root, label));
    ASSERT_NE(button, nullptr) << label;
    button->clicked();
  }
  void fill(groups::CreateGroupDialog& dialog, const std::string& name, const std::string& intro) {
    dialog.nameField().set_text(name);
    dialog.introductionField().get_buffer()->set_text(intro);
  }
  // Parses the recorded bodies anew on each call, in order of arrival, and returns copies; polling
  // it therefore sees requests that came in meanwhile.
  std::vector<proto::GroupCreateRequest> creates() const {
    std::vector<proto::GroupCreateRequest> out;
    for (const auto& r : service_->requestsTo(kCreatePath)) {
      proto::GroupCreateRequest request;
      request.ParseFromString(r.body);
      out.push_back(request);
    }
    return out;
  }
  // A refusal travels in the header of an ordinary reply and differs from success by its code. A
  // network failure is imitated with a 500 reply instead, not with this helper.
  void answerCreate(proto::StatusCode code, const std::string& message, const std::string& id) {
    proto::GroupCreateResponse answer;
    answer.mutable_header()->set_code(code);
    answer.mutable_header()->set_message(message);
    answer.set_groupid(id);
    service_->onBytes("POST", kCreatePath, answer.SerializeAsString());
  }

  testsupport::TempDir dir_;
  std::unique_ptr<standin::StandinObjectStore> store_;
  std::unique_ptr<standin::ConversationsStandin> conversations_;
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
  app::ToastOverlay* overlay_ = nullptr;
};

TEST_F(CreateGroupTest, WithEverythingMissingOnlyTheAvatarIsAskedFor) {
  auto* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  click(*dialog, "创建群聊");
  testsupport::drainLoop();
  // The whole list is compared, so a further message about the name or the introduction would fail
  // here: the checks stop at the first one that fails.
  EXPECT_EQ(overlay_->toastTexts(), std::vector<std::string>{"请选择头像"});
  EXPECT_TRUE(creates().empty());
  EXPECT_EQ(dialog->avatarButton().get_label(), "上传头像");
  EXPECT_EQ(dialog->categoryLabel().get_text(), "请选择群分类");
  EXPECT_EQ(dialog->categoryButton().get_label(), "选择");
}

TEST_F(CreateGroupTest, TheAvatarIsTakenUpTo10MiBThroughThePicker) {
  auto* dialog = openDialog();
  const std::string exact = writeFile("exact.png", 10485760);
  const std::string over = writeFile("over.png", 10485761);
  // The file that is too large comes first, while no avatar is set, so the empty path below shows
  // that it was refused and not that an older one was kept.
  dialog->pickAvatar();
  choose(over);
  ASSERT_TRUE(waitForToast("图片不能超过10MB，请重新选择。"));
  EXPECT_EQ(dialog->avatarPath(), "");
  dialog->pickAvatar();
  choose(exact);
  // Taking a picture shows no toast to wait for, so the path itself is polled.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return dialog->avatarPath() == exact; }));
  EXPECT_EQ(dialog->avatarButton().get_label(), "重新选择");
  // A larger one later leaves the accepted one.
  dialog->acceptPickedAvatar({"over.png", over, 10485761});
  EXPECT_EQ(dialog->avatarPath(), exact);
}

TEST_F(CreateGroupTest, CreatesWithTheUploadedAvatarAndOpensTheNewGroup) {
  answerCreate(proto::CS_SUCCESS, "", "g-new");
  auto* dialog = openDialog();
  const std::string png = writePng("群头像.png");
  // Hands over name, path and size directly and so skips the chooser; 100 is far below the limit.
  dialog->acceptPickedAvatar({"群头像.png", png, 100});
  fill(*dialog, "周末骑行", "一起骑车");
  click(*dialog, "创建群聊");
  ASSERT_TRUE(waitForToast("创建成功"));
  ASSERT_EQ(creates().size(), 1u);
  // Copied, because creates() returns a temporary vector.
  const auto sent = creates().front();
  // Asks the upload service for the key it derives from the file, so the stored object and the
  // avatar address are checked without a fixed key in the test.
  const std::string key = core::blockOn(files::UploadService::uploadKeyForFile(png));
  EXPECT_EQ(store_->objects().count(key), 1u);
  EXPECT_EQ(sent.name(), "周末骑行");
  EXPECT_EQ(sent.introduction(), "一起骑车");
  EXPECT_EQ(sent.avatarurl(), core::imageUrlForKey(key));
  // Without a choice the category is still present in the message, as an empty text. The private
  // field is left unset instead; protobuf adds the underscore because the name is a C++ keyword.
  EXPECT_TRUE(sent.has_category());
  EXPECT_EQ(sent.category(), "");
  EXPECT_EQ(sent.categoryid(), 0);
  EXPECT_FALSE(sent.has_private_());
  EXPECT_FALSE(overlay_->loadingShown());
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return ui::openDialogs(*overlay_).empty(); }));
  // Opening the group happens on its own time, so it is waited for. The single entry is the id
  // from the create answer.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !conversations_->sortChanges().empty(); }));
  EXPECT_EQ(conversations_->sortChanges(), std::vector<std::string>{"g-new"});
}

TEST_F(CreateGroupTest, ARefusalKeepsTheInputAndTheNextTryUploadsAgain) {
  answerCreate(proto::CS_PARAMS_ERROR, "群名称包含敏感词", "");
  auto* dialog = openDialog();
  const std::string png = writePng("a.png");
  dialog->acceptPickedAvatar({"a.png", png, 100});
  fill(*dialog, "名字", "简介");
  // Category 0 with subitem 1 is 兴趣爱好 and 摄影, which the request below carries as the joined text
  // and id 102.
  dialog->setCategory({twoLevels()["category"][0], twoLevels()["category"][0]["subItems"][1]});
  click(*dialog, "创建群聊");
  ASSERT_TRUE(waitForToast("群名称包含敏感词"));
  EXPECT_FALSE(overlay_->loadingShown());
  ASSERT_EQ(ui::openDialogs(*overlay_).size(), 1u);
  EXPECT_EQ(dialog->nameField().get_text(), "名字");
  EXPECT_EQ(dialog->avatarPath(), png);
  EXPECT_EQ(creates().front().category(), "兴趣爱好-摄影");
  EXPECT_EQ(creates().front().categoryid(), 102);
  // Form uploads and completed uploads are added up, so the check holds whichever way the store
  // received the file.
  const int uploads = store_->formUploads() + store_->completedUploads();
  click(*dialog, "创建群聊");
  // The refusal's toast may still be listed, so the second request is what to wait for. It follows
  // the upload, so the counters have already grown by then.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return creates().size() == 2; }));
  EXPECT_GT(store_->formUploads() + store_->completedUploads(), uploads);
}

TEST_F(CreateGroupTest, AnUploadFailureShowsItsToastAndANetworkFailureNothing) {
  // Without a token the upload cannot go ahead, so the failure comes before any create request.
  service_->on("GET", "v1/misc/qiniu-token", [](const standin::RecordedRequest&) {
    return standin::Reply{.status = 500, .body = ""};
  });
  auto* dialog = openDialog();
  dialog->acceptPickedAvatar({"a.png", writePng("a.png"), 100});
  fill(*dialog, "名字", "简介");
  click(*dialog, "创建群聊");
  ASSERT_TRUE(waitForToast("图片上传失败"));
  EXPECT_FALSE(overlay_->loadingShown());
  EXPECT_TRUE(creates().empty());
  EXPECT_EQ(ui::openDialogs(*overlay_).size(), 1u);

  // The create request failing on the network: the indicator goes, nothing else is shown.
  store_->serveTokenEndpoints();
  service_->on("POST", kCreatePath, [](const standin::RecordedRequest&) {
    return standin::Reply{.status = 500, .body = ""};
  });
  // Taken before the click, so that any extra toast shows up as a changed count, whatever its
  // text.
  const std::size_t toasts = overlay_->toastTexts().size();
  click(*dialog, "创建群聊");
  // The request has to arrive first. The indicator is also hidden before the work starts, so
  // waiting on it alone could succeed too early.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return creates().size() == 1; }));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !overlay_->loadingShown(); }));
  testsupport::drainLoop();
  EXPECT_EQ(overlay_->toastTexts().size(), toasts);
  EXPECT_EQ(ui::openDialogs(*overlay_).size(), 1u);
  EXPECT_EQ(dialog->nameField().get_text(), "名字");
}

TEST_F(CreateGroupTest, ThePickerChoosesOnePairAndItsOwnNamesChipIsDisabled) {
  auto* dialog = openDialog();
  dialog->categoryButton().clicked();
  // The picker may not be there yet, or may still be loading its list, so both are polled. Two
  // categories are left after the one without subItems is dropped.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    auto* p = top<groups::GroupCategoryPicker>();
    return p && p->categories().size() == 2;
  }));
  auto* picker = top<groups::GroupCategoryPicker>();
  ASSERT_NE(picker->chip(1, 1), nullptr);
  EXPECT_FALSE(picker->chip(1, 1)->is_sensitive()) << "栎桥官方";
  // Selecting the disabled chip from code has no effect either; -1 stands for no selection.
  picker->select(1, 1);
  EXPECT_EQ(picker->selectedCategory(), -1);
  click(*picker, "确 认");
  ASSERT_TRUE(waitForToast("请选择"));
  // Two dialogs, the picker over the create dialog: confirming without a choice does not close it.
  EXPECT_EQ(ui::openDialogs(*overlay_).size(), 2u);
  // The two chips belong to different categories, so the second click shows that the selection is
  // shared across categories.
  picker->chip(0, 0)->clicked();
  picker->chip(1, 0)->clicked();
  EXPECT_FALSE(picker->chip(0, 0)->get_active()) << "one selection in the whole list";
  EXPECT_TRUE(picker->chip(1, 0)->get_active());
  click(*picker, "确 认");
  // The confirmed picker has closed, so its pointer is not used after this; later steps look the
  // picker up again.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return ui::openDialogs(*overlay_).size() == 1; }));
  EXPECT_EQ(dialog->categoryLabel().get_text(), "学习交流-编程");
  EXPECT_EQ(dialog->categoryButton().get_label(), "重选");

  // A refused list shows its message and an empty picker.
  service_->onJson("GET", kCategoryPath, nullptr, 0, "分类暂不可用");
  dialog->categoryButton().clicked();
  ASSERT_TRUE(waitForToast("分类暂不可用"));
  EXPECT_TRUE(top<groups::GroupCategoryPicker>()->categories().empty());
  // Closed without a choice: the earlier one stays.
  click(*top<groups::GroupCategoryPicker>(), "关 闭");
  testsupport::drainLoop();
  EXPECT_EQ(dialog->categoryLabel().get_text(), "学习交流-编程");
}

TEST_F(CreateGroupTest, Screenshots) {
  for (auto [mode, name] :
       {std::pair{ui::ChatThemeMode::light, "light"}, std::pair{ui::ChatThemeMode::dark, "dark"}}) {
    // The palette is set before the dialog is built. TearDown returns to the light one.
    uitest::usePalette(mode);
    auto* dialog = openDialog();
    dialog->acceptPickedAvatar({"a.png", writePng("a.png"), 100});
    fill(*dialog, "周末骑行", "每周六早上七点，西湖边集合。");
    uitest::settle();
    // Takes the window's child and not the dialog widget, because the dialogs lie inside the
    // overlay and belong in the picture together with it.
    uitest::writeSnapshot(*window_->window().get_child(),
                          std::string("groups/create_group_") + name, ui::palette().background);
    dialog->categoryButton().clicked();
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      auto* p = top<groups::GroupCategoryPicker>();
      return p && p->categories().size() == 2;
    }));
    top<groups::GroupCategoryPicker>()->select(0, 1);
    uitest::settle();
    uitest::writeSnapshot(*window_->window().get_child(),
                          std::string("groups/category_picker_") + name, ui::palette().background);
    // Closes the picker and the create dialog, so the next round's picture starts from an empty
    // overlay.
    for (auto& d : ui::openDialogs(*overlay_)) d->pop();
    testsupport::drainLoop();
  }
}

}  // namespace
