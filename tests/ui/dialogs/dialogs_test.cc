#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <cstdlib>
#include <vector>

#include "core/async/launch.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/action_confirm.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/dialogs/bottom_sheet.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/small_confirm.h"

namespace {

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    win_ = std::make_unique<uitest::TestWindow>(1040, 720);
    content_ = Gtk::make_managed<Gtk::Button>("页面按钮");
    win_->setContent(*content_);
    content_->grab_focus();
  }

  std::shared_ptr<ui::DialogRoute> top() {
    uitest::settle();
    auto open = ui::openDialogs(*content_);
    return open.empty() ? nullptr : open.back();
  }
  Gtk::Widget& topContent() { return *top()->content(); }
  void click(const std::string& label) {
    auto* b = dynamic_cast<Gtk::Button*>(uitest::findButton(topContent(), label));
    ASSERT_NE(b, nullptr) << label;
    b->clicked();
    uitest::settle();
  }
  void tapBarrier() { uitest::clickAt(*top()->layer(), 5, 5); }

  core::LaunchedTask<std::optional<bool>> confirm(ui::ConfirmDialogOptions o = {}) {
    if (!o.message && !o.content) o.message = "清除后无法恢复";
    return core::launch(
        ui::showConfirmDialog(*content_, "dialog-warning-symbolic", "确认清除", "确定", o));
  }
  std::optional<bool> result(core::LaunchedTask<std::optional<bool>>& run) {
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return run.done(); }));
    return run.get();
  }

  std::unique_ptr<uitest::TestWindow> win_;
  Gtk::Button* content_ = nullptr;
};

TEST_F(Dialogs, ConfirmDialogResults) {
  auto a = confirm();
  click("确定");
  EXPECT_EQ(result(a), std::optional<bool>(true));

  auto b = confirm();
  click("取消");
  EXPECT_EQ(result(b), std::optional<bool>(false));

  auto c = confirm();
  uitest::pressKey(*win_, GDK_KEY_Escape);
  EXPECT_EQ(result(c), std::nullopt);

  auto d = confirm();
  tapBarrier();
  EXPECT_EQ(result(d), std::nullopt);
  EXPECT_EQ(top(), nullptr);
}

TEST_F(Dialogs, BottomSheetBarrierLiesAroundTheSheetAndUnderItsCorners) {
  auto sheetRoute = ui::showChoiceSheet(*content_, "位置", {{"关", true}, {"悬浮", false}},
                                        [](int) {});
  Gtk::Widget& root = *win_->window().get_child();
  auto* sheet = uitest::findByClass(topContent(), "bottom-sheet");
  ASSERT_NE(sheet, nullptr);
  int sx = 0, sy = 0;
  ASSERT_TRUE(sheet->translate_coordinates(root, 0, 0, sx, sy));
  const int sw = sheet->get_allocated_width();
  const int sh = sheet->get_allocated_height();
  ASSERT_GT(sx, 10);
  ASSERT_GT(sh, 40);
  // Above the sheet, beside it and outside its rounded top-left corner: the barrier, which
  // leaves no channel of the light page brighter than its own share lets through.
  const double keep = 1.0 - ((ui::kBarrierColor >> 24) & 0xFF) / 255.0;
  const std::vector<std::pair<int, int>> barrier = {{5, 5}, {sx - 5, sy + sh - 5}, {sx, sy}};
  for (std::size_t i = 0; i < barrier.size(); ++i) {
    const ui::Argb seen = uitest::pixelAt(root, barrier[i].first, barrier[i].second, 0xFFFFFFFF);
    for (int shift : {16, 8, 0}) EXPECT_LE((seen >> shift) & 0xFF, 255 * keep + 3) << "point " << i;
  }
  // Inside it: the sheet's own surface, no barrier.
  EXPECT_EQ(uitest::pixelAt(root, sx + sw / 2, sy + sh - 4, 0xFFFFFFFF) & 0xFFFFFF,
            ui::palette().dialogSurface & 0xFFFFFF);
  sheetRoute->dismiss();
}

TEST_F(Dialogs, NotDismissibleIgnoresEscapeAndBarrier) {
  ui::ConfirmDialogOptions o;
  o.barrierDismissible = false;
  o.cancelText = "关 闭";
  auto run = confirm(o);
  uitest::pressKey(*win_, GDK_KEY_Escape);
  tapBarrier();
  testsupport::drainLoop();
  EXPECT_FALSE(run.done());
  ASSERT_NE(top(), nullptr);
  click("关 闭");
  EXPECT_EQ(result(run), std::optional<bool>(false));
}

TEST_F(Dialogs, WidthClasses) {
  for (auto [size, width] :
       {std::pair{ui::AppDialogSize::sm, 360}, std::pair{ui::AppDialogSize::md, 480},
        std::pair{ui::AppDialogSize::lg, 640}}) {
    ui::ConfirmDialogOptions o;
    o.size = size;
    o.message = std::string(200, 'x');  // long enough to want more than the maximum
    auto run = confirm(o);
    EXPECT_EQ(topContent().get_allocated_width(), width) << ui::toString(size);
    top()->pop();
    result(run);
  }
  EXPECT_EQ(ui::toString(ui::AppDialogSize::md), "AppDialogSize.md");
  EXPECT_EQ(ui::toString(ui::AppDialogVariant::danger), "AppDialogVariant.danger");
}

TEST_F(Dialogs, DangerAndVariantColourHeaderAndButton) {
  {
    ui::ConfirmDialogOptions o;
    o.danger = true;
    auto run = confirm(o);
    EXPECT_NE(uitest::findByClass(topContent(), "accent-danger"), nullptr);
    auto* ok = uitest::findButton(topContent(), "确定");
    EXPECT_TRUE(ok->get_style_context()->has_class("danger"));
    top()->pop();
    result(run);
  }
  {
    ui::ConfirmDialogOptions o;
    o.variant = ui::AppDialogVariant::danger;
    auto run = confirm(o);
    EXPECT_NE(uitest::findByClass(topContent(), "accent-danger"), nullptr);
    auto* ok = uitest::findButton(topContent(), "确定");
    EXPECT_TRUE(ok->get_style_context()->has_class("primary"));
    EXPECT_FALSE(ok->get_style_context()->has_class("danger"));
    top()->pop();
    result(run);
  }
  {
    auto run = confirm();
    EXPECT_NE(uitest::findByClass(topContent(), "accent-none"), nullptr);
    top()->pop();
    result(run);
  }
}

TEST_F(Dialogs, ABodyIsRequired) {
  EXPECT_THROW(
      (void)ui::showConfirmDialog(*content_, "dialog-warning-symbolic", "提示", "确定", {}),
      std::invalid_argument);
  EXPECT_EQ(top(), nullptr);
}

TEST_F(Dialogs, TheDialogIsModalAndGivesTheFocusBack) {
  auto run = confirm();
  Gtk::Widget* layer = top()->layer();
  auto focusInsideLayer = [&] {
    Gtk::Widget* f = win_->window().get_focus();
    return f && (f == layer || f->is_ancestor(*layer));
  };
  EXPECT_TRUE(focusInsideLayer());
  for (int i = 0; i < 6; ++i) {
    win_->window().child_focus(Gtk::DIR_TAB_FORWARD);
    EXPECT_TRUE(focusInsideLayer()) << "tab " << i;
  }
  click("取消");
  result(run);
  EXPECT_EQ(win_->window().get_focus(), content_);
}

TEST_F(Dialogs, StackedDialogsCloseFromTheTop) {
  auto first = confirm();
  auto second = confirm();
  EXPECT_EQ(ui::openDialogs(*content_).size(), 2u);
  uitest::pressKey(*win_, GDK_KEY_Escape);
  EXPECT_EQ(result(second), std::nullopt);
  EXPECT_FALSE(first.done());
  click("确定");
  EXPECT_EQ(result(first), std::optional<bool>(true));
}

TEST_F(Dialogs, QuestionTexts) {
  EXPECT_EQ(ui::phraseConfirmQuestion("小明", "确认将群主转让给", ""), "确认将群主转让给 小明 ?");
  EXPECT_EQ(ui::phraseConfirmQuestion("小明", "确认移除", "的管理员身份"),
            "确认移除 小明 的管理员身份 ?");
  EXPECT_EQ(ui::targetConfirmQuestion("小明", "确认将", "移出群聊？"), "确认将 小明移出群聊？ ?");
  EXPECT_EQ(ui::targetConfirmQuestion("小明", "确认移除", ""), "确认移除 小明 ?");
  EXPECT_EQ(ui::itemConfirmQuestion("确认移除"), "确认移除  ?");
}

TEST_F(Dialogs, SmallConfirmRunsTheCallbackBeforeClosing) {
  bool openDuringCallback = false;
  int calls = 0;
  auto route = ui::TargetConfirmDialog::show(*content_, "小明", "确认将", "移出群聊？", [&] {
    ++calls;
    openDuringCallback = top() != nullptr;
  });
  EXPECT_NE(uitest::findLabel(topContent(), "确认将 小明移出群聊？ ?"), nullptr);
  EXPECT_EQ(topContent().get_allocated_width(), ui::kSmallConfirmWidth);
  EXPECT_EQ(topContent().get_allocated_height(), 160);
  click("确 认");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(openDuringCallback);
  EXPECT_FALSE(route->isOpen());

  ui::PhraseConfirmDialog::show(*content_, "小明", "确认邀请", "进入群聊", [&] { ++calls; });
  click("关 闭");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(top(), nullptr);
}

TEST_F(Dialogs, SimpleConfirmClosesBeforeTheCallback) {
  std::vector<std::string> seen;
  auto note = [&](const char* what) {
    return
        [&seen, what, this] { seen.push_back(std::string(what) + (top() ? ":open" : ":closed")); };
  };
  ui::SimpleConfirmDialog::show(*content_, "是否接收文件？", note("confirm"), note("cancel"),
                                0xFFFFFFFF);
  EXPECT_EQ(topContent().get_allocated_width(), ui::kSimpleConfirmWidth);
  click("确 认");
  ui::SimpleConfirmDialog::show(*content_, "是否接收文件？", note("confirm"), note("cancel"),
                                0xFFFFFFFF);
  click("关 闭");
  EXPECT_EQ(seen, (std::vector<std::string>{"confirm:closed", "cancel:closed"}));
}

TEST_F(Dialogs, ItemConfirmCutsALongNameOnOneLine) {
  const std::string longName(300, 'n');
  ui::ItemConfirmDialog::show(*content_, longName, "确认移除", [] {});
  auto* label = dynamic_cast<Gtk::Label*>(uitest::findLabel(topContent(), longName));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(pango_layout_is_ellipsized(label->get_layout()->gobj()));
  EXPECT_EQ(pango_layout_get_line_count(label->get_layout()->gobj()), 1);
  EXPECT_LE(label->get_allocated_width(), ui::kSmallConfirmWidth);
  EXPECT_EQ(topContent().get_allocated_height(), 185);
  top()->pop();
}

TEST_F(Dialogs, NameInputFillsTheControllerOnceAndTheCallbackReadsIt) {
  auto buffer = Gtk::EntryBuffer::create();
  std::string confirmed;
  ui::NameInputDialog::show(
      *content_, [&] { confirmed = buffer->get_text(); }, "请输入新的名称", "旧名称", buffer);
  auto* entry = dynamic_cast<Gtk::Entry*>(uitest::findWidget(
      topContent(), [](Gtk::Widget& w) { return dynamic_cast<Gtk::Entry*>(&w); }));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->get_text(), "旧名称");
  EXPECT_EQ(entry->get_position(), 3);
  EXPECT_EQ(entry->get_placeholder_text(), "请输入文件夹名称");
  entry->set_text("新名称");
  click("确 认");
  EXPECT_EQ(confirmed, "新名称");
  EXPECT_EQ(top(), nullptr);
}

TEST_F(Dialogs, ActionConfirmWarnsOnlyWhenStopping) {
  for (const std::string action : {"确认停用", "确认删除"}) {
    int confirmed = 0;
    bool openDuring = false;
    ui::ActionConfirmDialog::show(*content_, "助手", action, [&] {
      ++confirmed;
      openDuring = top() != nullptr;
    });
    EXPECT_NE(uitest::findLabel(topContent(), action + " 助手?"), nullptr);
    EXPECT_EQ(uitest::findLabel(topContent(), ui::kStopWarning) != nullptr, action == "确认停用")
        << action;
    EXPECT_LE(topContent().get_allocated_width(), ui::kActionConfirmMaxWidth);
    click("确认");
    EXPECT_EQ(confirmed, 1);
    EXPECT_TRUE(openDuring);
    EXPECT_EQ(top(), nullptr);
  }
  int confirmed = 0;
  ui::ActionConfirmDialog::show(*content_, "助手", "确认退出", [&] { ++confirmed; });
  click("关闭");
  EXPECT_EQ(confirmed, 0);
  EXPECT_EQ(top(), nullptr);
}

}  // namespace

namespace {

// A press on a part of the dialog with a window of its own (an event box, a list) is still a
// press inside the dialog: it must not close it as a tap on the barrier would.
TEST_F(Dialogs, APressInsideAChildWindowKeepsTheDialog) {
  Gtk::EventBox* inner = nullptr;
  auto route = ui::pushDialog(
      *content_,
      [&](ui::DialogRoute&) -> Gtk::Widget* {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        box->set_size_request(300, 200);
        inner = Gtk::make_managed<Gtk::EventBox>();
        inner->set_size_request(300, 40);
        inner->add(*Gtk::make_managed<Gtk::Label>("子窗口"));
        box->pack_end(*inner, false, false);
        box->show_all();
        return box;
      },
      {.maxWidth = 300});
  uitest::settle();
  ASSERT_TRUE(inner->get_has_window());
  uitest::clickAt(*inner, 3, 3);
  EXPECT_TRUE(route->isOpen());
  tapBarrier();
  EXPECT_FALSE(route->isOpen());
}

}  // namespace

namespace {

// The layer lays its dialog out once, at the dialog's own width: a pass at the window's width
// first would have every row of a long list measured twice per frame.
TEST_F(Dialogs, TheDialogIsOnlyLaidOutAtItsOwnWidth) {
  std::vector<int> widths;
  auto route = ui::pushDialog(
      *content_,
      [&](ui::DialogRoute&) -> Gtk::Widget* {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        box->set_size_request(300, 200);
        box->signal_size_allocate().connect(
            [&widths](Gtk::Allocation& a) { widths.push_back(a.get_width()); });
        box->show_all();
        return box;
      },
      {.maxWidth = 300});
  uitest::settle();
  route->content()->queue_resize();
  uitest::settle();
  ASSERT_FALSE(widths.empty());
  for (int width : widths) EXPECT_EQ(width, 300);
  const Gtk::Allocation inner = route->content()->get_allocation();
  const Gtk::Allocation layer = route->layer()->get_allocation();
  EXPECT_EQ(inner.get_x(), (layer.get_width() - 300) / 2);
  route->pop();
  uitest::settle();
}

// Leaving the barrier out under a dialog's own opaque background changes no pixel: not at
// its rounded corners or inside its margin, and not when the dialog shows through.
TEST_F(Dialogs, AnOpaqueBackgroundLeavesTheDrawingAsItWas) {
  const char* styles[] = {
      "box { background-color: #3366CC; }",
      "box { background-color: #3366CC; border-radius: 14px; margin: 6px; }",
      "box { background-color: rgba(51,102,204,0.5); }",
      "box { background-color: #3366CC; opacity: 0.5; }",
  };
  const ui::Argb pageBackground = 0xFFFFFFFF;
  for (const char* css : styles) {
    std::vector<ui::Argb> drawn[2];
    for (int opaque = 0; opaque < 2; ++opaque) {
      ui::ModalOptions o;
      o.maxWidth = 300;
      o.opaqueBackground = opaque == 1;
      auto route = ui::pushDialog(
          *content_,
          [css](ui::DialogRoute&) -> Gtk::Widget* {
            auto* box = Gtk::make_managed<Gtk::Box>();
            box->set_size_request(300, 200);
            auto provider = Gtk::CssProvider::create();
            provider->load_from_data(css);
            box->get_style_context()->add_provider(provider,
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            return box;
          },
          o);
      uitest::settle();
      Gtk::Widget& root = *win_->window().get_child();
      const Gtk::Allocation a = route->content()->get_allocation();
      const int x = a.get_x(), y = a.get_y(), w = a.get_width(), h = a.get_height();
      for (auto [px, py] : {std::pair{5, 5}, {x + w / 2, y + h / 2}, {x + 1, y + 1},
                            {x + w - 2, y + h - 2}, {x + 7, y + 7}, {x + 4, y + h / 2},
                            {x + w / 2, y + 12}}) {
        drawn[opaque].push_back(uitest::pixelAt(root, px, py, pageBackground));
      }
      route->pop();
      uitest::settle();
    }
    // Painted through a clip or not, the barrier may round one unit apart.
    for (std::size_t i = 0; i < drawn[0].size(); ++i) {
      for (int shift = 0; shift < 32; shift += 8) {
        const int was = static_cast<int>((drawn[0][i] >> shift) & 0xFF);
        const int now = static_cast<int>((drawn[1][i] >> shift) & 0xFF);
        EXPECT_LE(std::abs(was - now), 1) << css << " point " << i;
      }
    }
    EXPECT_NE(drawn[1][0], pageBackground) << css;  // the barrier is there
  }
}

}  // namespace
