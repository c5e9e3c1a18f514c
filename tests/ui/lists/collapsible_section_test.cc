#include "ui/lists/collapsible_section.h"

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <memory>

#include "core/async/manual_clock.h"
#include "tests/ui/text/gtkmm_ready.h"
#include "ui/lists/anchored_list.h"
#include "ui/lists/height_change_reporter.h"
#include "ui/lists/scroll_corrections.h"

namespace {

constexpr int kFillerHeight = 30;
constexpr int kBodyHeight = 120;

Gtk::Widget* block(int height) {
  auto* area = Gtk::make_managed<Gtk::DrawingArea>();
  area->set_size_request(-1, height);
  return area;
}

// A window with a scrolled list: 20 fillers, the section, 5 fillers.
class ListFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(300, 200);
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    for (int i = 0; i < 20; ++i) column->pack_start(*block(kFillerHeight), Gtk::PACK_SHRINK);
    above_ = Gtk::make_managed<Gtk::Label>("above");
    column->pack_start(*above_, Gtk::PACK_SHRINK);
    body_ = block(kBodyHeight);
    section_ = Gtk::make_managed<ui::CollapsibleSection>(new Gtk::Label("More"), body_);
    column->pack_start(*section_, Gtk::PACK_SHRINK);
    for (int i = 0; i < 5; ++i) column->pack_start(*block(kFillerHeight), Gtk::PACK_SHRINK);
    scroller_->add(*column);
    window_->add(*scroller_);
    window_->show_all();
    settle();
  }
  void settle() { testsupport::layoutNow(*window_); }
  int aboveY() {
    int x = 0, y = 0;
    above_->translate_coordinates(*scroller_, 0, 0, x, y);
    return y;
  }
  void scrollTo(double fromBottom) {
    auto adj = scroller_->get_vadjustment();
    adj->set_value(adj->get_upper() - adj->get_page_size() - fromBottom);
    settle();
  }

  core::ScopedManualClock clock_;
  std::unique_ptr<Gtk::Window> window_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::Label* above_ = nullptr;
  Gtk::Widget* body_ = nullptr;
  ui::CollapsibleSection* section_ = nullptr;
};

TEST_F(ListFixture, OpeningInAnAnchoredListKeepsTheContentAboveStill) {
  ui::AnchoredListPhysics physics(*scroller_);
  scrollTo(60);
  const int before = aboveY();
  const double upperBefore = scroller_->get_vadjustment()->get_upper();

  section_->toggle();
  EXPECT_NE(section_->rememberedPosition(), nullptr);
  settle();
  EXPECT_EQ(scroller_->get_vadjustment()->get_upper(), upperBefore + kBodyHeight);
  EXPECT_EQ(aboveY(), before);
  EXPECT_DOUBLE_EQ(physics.offsetFromBottom(), 60 + kBodyHeight);
  EXPECT_EQ(ui::pendingScrollCorrections().get(physics.position()), 0.0);  // consumed

  // After the toggle window a height change inside is no correction: the list keeps its
  // distance from the bottom instead.
  clock_.advance(std::chrono::milliseconds(250));
  EXPECT_EQ(section_->rememberedPosition(), nullptr);
  body_->set_size_request(-1, kBodyHeight + 40);
  settle();
  EXPECT_EQ(aboveY(), before - 40);
}

TEST_F(ListFixture, WithoutAnchoredPhysicsNothingIsRecorded) {
  const size_t entries = ui::pendingScrollCorrections().size();
  scrollTo(60);
  const int before = aboveY();
  section_->toggle();
  settle();
  EXPECT_EQ(section_->rememberedPosition(), nullptr);
  EXPECT_EQ(ui::pendingScrollCorrections().size(), entries);
  EXPECT_EQ(aboveY(), before);  // a top-down page scrolls as usual
}

TEST_F(ListFixture, ACorrectionPastTheExtentIsClamped) {
  ui::AnchoredListPhysics physics(*scroller_);
  scrollTo(10);
  ui::pendingScrollCorrections().add(physics.position(), 100000);
  above_->set_size_request(-1, 50);
  settle();
  auto adj = scroller_->get_vadjustment();
  EXPECT_DOUBLE_EQ(adj->get_value(), 0.0);
  EXPECT_DOUBLE_EQ(physics.offsetFromBottom(), adj->get_upper() - adj->get_page_size());
  EXPECT_EQ(ui::pendingScrollCorrections().get(physics.position()), 0.0);
  EXPECT_DOUBLE_EQ(ui::AnchoredListPhysics::adjustedOffset(physics.position(), 30, 500), 30);
}

TEST(HeightChangeReporter, FirstLayoutOnlyRecordsAndAKeyLimitsReports) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  std::vector<double> deltas;
  Gtk::Window window;
  auto* reporter =
      Gtk::make_managed<ui::HeightChangeReporter>([&](double d) { deltas.push_back(d); });
  auto* child = block(40);
  reporter->add(*child);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->pack_start(*reporter, Gtk::PACK_SHRINK);
  window.add(*column);
  window.show_all();
  testsupport::layoutNow(window);
  EXPECT_TRUE(deltas.empty());

  child->set_size_request(-1, 70);
  testsupport::layoutNow(window);
  EXPECT_EQ(deltas, std::vector<double>{30});

  reporter->setKey(1);
  child->set_size_request(-1, 80);  // key changed from none to 1: reported
  testsupport::layoutNow(window);
  child->set_size_request(-1, 95);  // same key: not reported
  testsupport::layoutNow(window);
  EXPECT_EQ(deltas, (std::vector<double>{30, 10}));
}

TEST(DetailsContentWrapper, RecordsOnlyWhenTheElementOpensOrCloses) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  Gtk::Window window;
  window.set_default_size(300, 100);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* content = block(60);
  auto* wrapper = Gtk::make_managed<ui::DetailsContentWrapper>(content);
  column->pack_start(*block(300), Gtk::PACK_SHRINK);
  column->pack_start(*wrapper, Gtk::PACK_SHRINK);
  column->pack_start(*block(300), Gtk::PACK_SHRINK);
  scroller->add(*column);
  window.add(*scroller);
  window.show_all();
  testsupport::layoutNow(window);

  ui::AnchoredListPhysics physics(*scroller);
  scroller->get_vadjustment()->set_value(200);
  testsupport::layoutNow(window);
  const double before = physics.offsetFromBottom();
  const int closedHeight = wrapper->get_allocated_height();  // GTK's 1-pixel floor
  wrapper->setOpen(true);
  testsupport::layoutNow(window);
  EXPECT_EQ(wrapper->get_allocated_height(), 60);
  EXPECT_DOUBLE_EQ(physics.offsetFromBottom(), before + 60 - closedHeight);

  content->set_size_request(-1, 90);  // an image loads inside: no report
  testsupport::layoutNow(window);
  EXPECT_DOUBLE_EQ(physics.offsetFromBottom(), before + 60 - closedHeight);

  wrapper->setOpen(false);
  testsupport::layoutNow(window);
  EXPECT_DOUBLE_EQ(physics.offsetFromBottom(), before - 30);
}

}  // namespace
