// Draws each dialog of the kit in the light and the dark palette into the build tree's
// snapshots/dialogs folder, and checks a few colours of the drawing.
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include "core/async/launch.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/action_confirm.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/edit_dialog.h"
#include "ui/dialogs/small_confirm.h"

namespace {

struct Mode {
  ui::ChatThemeMode mode;
  const char* name;
};
constexpr Mode kModes[] = {{ui::ChatThemeMode::light, "light"}, {ui::ChatThemeMode::dark, "dark"}};

class DialogSnapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    if (testsupport::haveDisplay()) uitest::usePalette(ui::ChatThemeMode::light);
  }

  // Shows `open` over a plain page and writes the window's drawing.
  void shoot(const std::string& name, const std::function<void(Gtk::Widget&)>& open) {
    for (const Mode& m : kModes) {
      uitest::TestWindow win(720, 480);
      uitest::usePalette(m.mode);
      auto* page = Gtk::make_managed<Gtk::Label>("页面内容 Page content");
      win.setContent(*page);
      open(*page);
      uitest::settle();
      auto dialogs = ui::openDialogs(*page);
      ASSERT_FALSE(dialogs.empty());
      Gtk::Widget& root = *win.window().get_child();
      uitest::writeSnapshot(root, "dialogs/" + name + "_" + m.name, ui::palette().background);
      // The barrier dims the page's background.
      const ui::Argb corner = uitest::pixelAt(root, 2, 2, ui::palette().background);
      EXPECT_LT(corner & 0xFF, ui::palette().background & 0xFF) << name << " " << m.name;
      Gtk::Widget* content = dialogs.back()->content();
      const Gtk::Allocation a = content->get_allocation();
      // Away from the corners the surface shows its fill.
      const ui::Argb fill = uitest::pixelAt(*content, a.get_width() / 2, 4, 0xFF000000);
      lastFill_ = fill;
      for (auto& d : dialogs) d->pop();
      uitest::settle();
    }
  }
  ui::Argb lastFill_ = 0;
};

TEST_F(DialogSnapshots, ConfirmDialog) {
  shoot("confirm", [](Gtk::Widget& page) {
    ui::ConfirmDialogOptions o;
    o.danger = true;
    o.message = "清除后将无法恢复聊天记录，是否继续？";
    (void)ui::showConfirmDialog(page, "dialog-warning-symbolic", "确认清除", "确认", o);
  });
  EXPECT_EQ(lastFill_, ui::darkPalette().surface);
}

TEST_F(DialogSnapshots, EditDialogFrame) {
  shoot("edit_frame", [](Gtk::Widget& page) {
    ui::pushEditDialog(page, 480, std::nullopt, [](ui::DialogRoute& r) {
      auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
      auto* card =
          Gtk::make_managed<ui::EditDialogCard>(*Gtk::make_managed<Gtk::Label>("昵称：小明"), 16);
      body->pack_start(*card, false, false);
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      row->set_halign(Gtk::ALIGN_END);
      row->pack_start(*Gtk::make_managed<ui::EditDialogCancelButton>(ui::popWith(r)), false, false);
      row->pack_start(*Gtk::make_managed<ui::EditDialogConfirmButton>("保存", ui::popWith(r),
                                                                      "object-select-symbolic"),
                      false, false);
      body->pack_start(*row, false, false);
      return Gtk::make_managed<ui::EditDialogFrame>(r, "修改昵称", "设置一个新的昵称", *body,
                                                    "document-edit-symbolic");
    });
  });
}

TEST_F(DialogSnapshots, SmallConfirmFamily) {
  shoot("target_confirm", [](Gtk::Widget& page) {
    ui::TargetConfirmDialog::show(page, "小明", "确认将", "移出群聊？", [] {});
  });
  shoot("item_confirm", [](Gtk::Widget& page) {
    ui::ItemConfirmDialog::show(page, "一个名字非常非常长的文件夹，名字长到一行放不下也要显示",
                                "确认移除", [] {});
  });
  shoot("name_input", [](Gtk::Widget& page) {
    ui::NameInputDialog::show(
        page, [] {}, "请输入新的名称", "旧文件夹", Gtk::EntryBuffer::create());
  });
  shoot("simple_confirm", [](Gtk::Widget& page) {
    ui::SimpleConfirmDialog::show(
        page, "是否添加作者为好友？", [] {}, [] {}, ui::palette().surface);
  });
}

TEST_F(DialogSnapshots, ActionConfirmAndParts) {
  shoot("action_confirm", [](Gtk::Widget& page) {
    ui::ActionConfirmDialog::show(page, "翻译助手", "确认停用", [] {});
  });
  shoot("parts", [](Gtk::Widget& page) {
    ui::pushDialog(page,
                   [](ui::DialogRoute& r) {
                     auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
                     box->get_style_context()->add_class("app-dialog-shell");
                     box->pack_start(*Gtk::make_managed<ui::CloseChip>(ui::popWith(r)), false,
                                     false);
                     box->pack_start(*Gtk::make_managed<ui::VerticalRule>(), false, false);
                     box->pack_start(*Gtk::make_managed<Gtk::Label>("关闭和分隔线"), false, false);
                     return box;
                   },
                   {.maxWidth = 240});
  });
}

}  // namespace
