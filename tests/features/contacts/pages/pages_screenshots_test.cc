// Pictures of the add-by-ID dialog, the target card (single and list) and the header search
// panel, light and dark, for looking at.
#include "core/async/launch.h"
#include "features/chat/views/chat_tab_page.h"
#include "features/contacts/pages/add_friend_dialog.h"
#include "features/contacts/pages/header_search.h"
#include "tests/features/contacts/pages/pages_test_env.h"
#include "ui/theme/palette.h"

namespace pagestest {
namespace {

// Renders the add-by-ID dialog, the target card and the header search panel once per palette and
// writes each as a picture under "contacts/". Each round sets the palette before it builds its
// widgets, waits until the wanted view is up, and takes the picture through snap(), which lets the
// layout settle first. The dialogs are closed between pictures so that each one shows a single
// route. Apart from the waits for a view, nothing about the looks is checked.
struct PaletteMode {
  ui::ChatThemeMode mode;
  const char* name;
};
constexpr PaletteMode kPaletteModes[] = {{ui::ChatThemeMode::light, "light"},
                                         {ui::ChatThemeMode::dark, "dark"}};

class PagesScreenshotTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    if (IsSkipped()) return;
    lookups_->setGroups(findableGroups());
    putUser("u-new", "苏晴", "前端工程师，喜欢骑行和摄影，周末常去西湖边。");
  }
  void TearDown() override {
    // The palette is shared by the whole process, so light is put back for the tests that follow.
    // TearDown also runs after a skip, hence the check for a display.
    if (testsupport::haveDisplay()) uitest::usePalette(ui::ChatThemeMode::light);
    PagesTest::TearDown();
  }
  void snap(const std::string& name) {
    uitest::settle();
    uitest::writeSnapshot(*window_->window().get_child(), "contacts/" + name,
                          ui::palette().background);
  }
  void closeAll() {
    // dialogs() returns its own list, so popping a route doesn't disturb the loop.
    for (auto& route : dialogs()) route->pop();
    testsupport::drainLoop();
  }
};

TEST_F(PagesScreenshotTest, DialogsAndCards) {
  for (const PaletteMode& m : kPaletteModes) {
    uitest::usePalette(m.mode);
    contacts::showAddFriendDialog(*container_, *overlay_);
    snap(std::string("add_friend_dialog_") + m.name);
    closeAll();

    contacts::showAddFriendInfoPage(*container_, *overlay_, proto::CT_P2P, "u-new");
    // The card is filled by a lookup that answers later; without the wait the picture could catch
    // it before that.
    ASSERT_TRUE(waitForCardView(contacts::AddTargetView::single));
    snap(std::string("add_target_single_") + m.name);
    closeAll();

    // "g-open" is the ID of one group and the passphrase of g-b, so this lookup finds two groups
    // and the card shows its list view.
    auto both = core::blockOn(contacts::lookupAddTarget(proto::CT_GROUP, "g-open"));
    contacts::showAddFriendInfoPage(*container_, *overlay_, proto::CT_GROUP, "g-open", both.info);
    ASSERT_TRUE(waitForCardView(contacts::AddTargetView::list));
    snap(std::string("add_target_list_") + m.name);
    closeAll();
  }
}

TEST_F(PagesScreenshotTest, SearchPanel) {
  // The rows cover the cases that matter for the layout: a user with only a nickname, a group name
  // too long for a short line, and a section with no rows.
  contacts::HeaderSearchSections sections = {
      {"用户",
       {{{"name", "李明"}, {"friendId", "100001"}, {"avatarUrl", ""}, {"friendType", 1}},
        {{"name", ""}, {"nickname", "苏晴"}, {"friendId", "100070"}, {"friendType", 1}}}},
      {"群聊",
       {{{"name", "城市骑行俱乐部（每周末一起骑行的朋友们）"},
         {"friendId", "260001"},
         {"friendType", 2},
         {"alwaysAgree", 1}}}},
      {"机器人", {}}};
  for (const PaletteMode& m : kPaletteModes) {
    uitest::usePalette(m.mode);
    auto* page = Gtk::make_managed<chat::ChatTabPage>(*container_);
    overlay_->remove();
    overlay_->add(*page);
    page->show_all();
    page->searchEntry().grab_focus();
    page->searchEntry().set_text("李");
    // The results are set directly, so the picture doesn't depend on an answer from the service.
    container_->get(contacts::headerSearchProvider)->setState(sections);
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return page->leftStack().get_visible_child_name() == "search"; }));
    snap(std::string("header_search_") + m.name);
  }
  // The page goes before the container it reads: the entry's focus leaving as the window
  // closes would start its close timer into a freed container.
  overlay_->remove();
  testsupport::drainLoop();
}

}  // namespace
}  // namespace pagestest
