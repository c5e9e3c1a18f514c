// Pictures of the group setting dialogs, the advanced settings page and its position sheet,
// light and dark.
#include "features/groups/views/group_advanced_page.h"
#include "features/groups/views/group_property_dialogs.h"
#include "features/groups/views/msg_type_limit_dialog.h"
#include "tests/features/groups/settings/settings_env.h"
#include "ui/common/tap_area.h"

#include <functional>

namespace {

using groupsettings::kOwnGroup;

// Writes the pictures of the setting dialogs and of the advanced page with its sheet. snapDialog
// opens a dialog anew for each palette, whereas snap draws a widget that is already shown, which
// suits the page and the sheet opened from it. Each helper closes the dialog it pictured, so the
// next picture starts from an empty host_.
class SettingsScreensTest : public groupsettings::GroupSettingsTest {
 protected:
  void snapTop(const std::string& name) {
    uitest::settle();
    snap(*window_->window().get_child(), name);
    top()->pop();
    uitest::settle();
  }
  // Each picture of a freshly opened dialog, as the user opens it under either palette.
  void snapDialog(const std::string& name, const std::function<void()>& open) {
    for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
      uitest::usePalette(mode);
      open();
      uitest::settle();
      // An empty result from writeSnapshot means that no picture was written, and fails the test.
      EXPECT_FALSE(uitest::writeSnapshot(
                       *window_->window().get_child(),
                       "group_settings/" + name +
                           (mode == ui::ChatThemeMode::light ? "_light" : "_dark"),
                       ui::palette().surface)
                       .empty());
      top()->pop();
      uitest::settle();
    }
    // The loop ends on the dark palette; light is put back so that whatever follows does not
    // inherit it.
    uitest::usePalette(ui::ChatThemeMode::light);
  }
};

TEST_F(SettingsScreensTest, Pictures) {
  load(kOwnGroup, proto::CT_GROUP);
  snapDialog("introduction",
             [&] { groups::GroupTextSettingDialog::show(*host_, *container_, kOwnGroup); });
  snapDialog("auto_delete",
             [&] { groups::AutoDeleteSettingDialog::show(*host_, *container_, kOwnGroup); });
  snapDialog("keyword", [&] { groups::GroupKeywordDialog::show(*host_, *container_, kOwnGroup); });
  snapDialog("nickname",
             [&] { groups::GroupNicknameDialog::show(*host_, *container_, kOwnGroup); });
  snapDialog("msg_types", [&] {
    groups::MsgTypeLimitDialog::show(*host_, *container_, kOwnGroup, "2,4,12");
  });

  // Set before the page is created, since the page asks for the shop entry by itself and the
  // answer has to be ready.
  settings_->setShopEntry(kOwnGroup, 2, true);
  change(kOwnGroup, [](chat::ChatInfo& i) { i.hideMember = 1; });
  auto* page = Gtk::make_managed<groups::GroupAdvancedSettingsPage>(*container_, kOwnGroup);
  host_->pack_start(*page, Gtk::PACK_SHRINK);
  page->set_halign(Gtk::ALIGN_START);
  host_->show_all();
  ASSERT_TRUE(waitRequests(standin::kShopStatusEndpoint, 1));
  // The request having been sent is not enough: the picture needs the answered position to have
  // reached the page.
  ASSERT_TRUE(waitFor([&] { return page->shopEntryPosition() == 2; }));
  // Rebuilds the rows at once, so that the picture shows the answered position and not an earlier
  // state.
  page->rebuildNow();
  uitest::settle();
  snap(*page, "advanced_owner");

  Gtk::Widget* label = uitest::findLabel(page->rows(), groups::kShopEntrySheetTitle);
  // The label does not take the tap itself, so the loop climbs to the nearest TapArea around it.
  // If the label is missing the loop does not run, and the dialog check below fails.
  for (Gtk::Widget* w = label; w; w = w->get_parent()) {
    if (auto* tap = dynamic_cast<ui::TapArea*>(w)) {
      tap->activate();
      break;
    }
  }
  ASSERT_TRUE(dialogOpen());
  snapTop("shop_sheet");
}

}  // namespace
