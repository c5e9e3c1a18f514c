#include "app/menus/menu_region.h"

#include "tests/app/menus/menu_test_env.h"

namespace {

class MenuRegionTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    if (IsSkipped()) return;
    region_ = std::make_unique<app::MenuRegion>();
    auto* label = Gtk::make_managed<Gtk::Label>("text");
    label->set_size_request(200, 100);
    region_->add(*label);
    region_->setItems({app::MenuRegionItem::button("复制"), app::MenuRegionItem::button("全选")});
    region_->onItemSelected = [this](const app::MenuRegionItem& item) {
      // The toolbar is already gone when the item is reported.
      events_.push_back("selected " + item.title + (region_->toolbar() ? " (shown)" : ""));
    };
    region_->onDismissed = [this] { events_.push_back("dismissed"); };
    box_->pack_start(*region_);
    showWindow();
  }

  void TearDown() override {
    region_.reset();
    MenuTest::TearDown();
  }

  std::vector<Gtk::Button*> buttons() {
    std::vector<Gtk::Button*> out;
    auto* row = dynamic_cast<Gtk::Box*>(region_->toolbar()->get_child());
    for (auto* child : row->get_children()) out.push_back(dynamic_cast<Gtk::Button*>(child));
    return out;
  }

  std::unique_ptr<app::MenuRegion> region_;
  std::vector<std::string> events_;
};

TEST_F(MenuRegionTest, RightClickShowsButtonsAndAButtonReportsAfterHiding) {
  menutest::rightClick(*region_);
  ASSERT_NE(region_->toolbar(), nullptr);
  EXPECT_TRUE(region_->toolbar()->get_visible());
  auto row = buttons();
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[0]->get_label(), "复制");
  EXPECT_EQ(row[1]->get_label(), "全选");
  row[1]->clicked();
  testsupport::drainLoop();
  EXPECT_EQ(events_, (std::vector<std::string>{"dismissed", "selected 全选"}));
}

TEST_F(MenuRegionTest, KeyHidesAndEmptyItemsShowNothing) {
  menutest::rightClick(*region_);
  ASSERT_NE(region_->toolbar(), nullptr);
  menutest::pressKey(*window_);
  testsupport::drainLoop();
  EXPECT_EQ(region_->toolbar(), nullptr);
  EXPECT_EQ(events_, std::vector<std::string>{"dismissed"});

  menutest::sendButton(*region_, GDK_BUTTON_PRESS, 1);
  menutest::sendButton(*region_, GDK_BUTTON_RELEASE, 1);
  EXPECT_EQ(region_->toolbar(), nullptr);
  region_->setItems({});
  menutest::rightClick(*region_);
  EXPECT_EQ(region_->toolbar(), nullptr);
}

// A managed region whose toolbars were shown (one retired by a second opening, one hidden by
// its button) goes with its window without freeing a popover twice.
TEST_F(MenuRegionTest, AManagedRegionWithShownToolbarsGoesQuietlyWithItsWindow) {
  auto* managed = Gtk::make_managed<app::MenuRegion>();
  auto* label = Gtk::make_managed<Gtk::Label>("B");
  label->set_size_request(200, 100);
  managed->add(*label);
  managed->setItems({app::MenuRegionItem::button("复制")});
  int chosen = 0;
  managed->onItemSelected = [&chosen](const app::MenuRegionItem&) { ++chosen; };
  box_->pack_start(*managed);
  box_->show_all();
  testsupport::drainLoop();
  menutest::rightClick(*managed);
  ASSERT_NE(managed->toolbar(), nullptr);
  testsupport::drainLoop();
  menutest::rightClick(*managed);
  ASSERT_NE(managed->toolbar(), nullptr);
  auto* row = dynamic_cast<Gtk::Box*>(managed->toolbar()->get_child());
  ASSERT_NE(row, nullptr);
  dynamic_cast<Gtk::Button*>(row->get_children().front())->clicked();
  testsupport::drainLoop();
  EXPECT_EQ(chosen, 1);
  region_.reset();
  window_->hide();
  box_.reset();
  window_.reset();
  testsupport::drainLoop();
}

}  // namespace
