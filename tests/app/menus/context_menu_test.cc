#include <gtk/gtk.h>

#include "app/menus/context_menu_region.h"
#include "tests/app/menus/menu_test_env.h"

namespace {

using app::ContextMenuItem;
using app::ContextMenuRegion;

std::vector<GtkWidget*> nativeEntries(GtkWidget* menu) {
  std::vector<GtkWidget*> out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(children);
  return out;
}

std::string labelOf(GtkWidget* item) {
  const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  return text ? text : "";
}

class ContextMenuTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    if (IsSkipped()) return;
    a_ = addRegion("A");
    b_ = addRegion("B");
    showWindow();
  }

  void TearDown() override {
    regions_.clear();
    app::resetNativeMenuLayer();
    MenuTest::TearDown();
  }

  ContextMenuRegion* addRegion(const std::string& name) {
    auto region = std::make_unique<ContextMenuRegion>();
    auto* label = Gtk::make_managed<Gtk::Label>(name);
    label->set_size_request(200, 100);
    region->add(*label);
    region->setItems(
        {ContextMenuItem::entry("复制", [this, name] { events_.push_back(name + " 复制"); }),
         ContextMenuItem::separatorItem(), ContextMenuItem::entry("删除"),
         ContextMenuItem::submenu("更多", {ContextMenuItem::entry("转发")})});
    region->onItemSelected = [this, name](const ContextMenuItem& item) {
      events_.push_back(name + " selected " + item.label());
    };
    region->onDismissed = [this, name] { events_.push_back(name + " dismissed"); };
    box_->pack_start(*region);
    regions_.push_back(std::move(region));
    return regions_.back().get();
  }

  GtkWidget* openRoot(ContextMenuRegion& region) {
    menutest::rightClick(region);
    app::NativeMenuSession* session = region.nativeSession();
    if (!session) {
      ADD_FAILURE() << "no native menu";
      return nullptr;
    }
    return app::nativeRootMenu(*session);
  }

  std::vector<std::unique_ptr<ContextMenuRegion>> regions_;
  ContextMenuRegion* a_ = nullptr;
  ContextMenuRegion* b_ = nullptr;
  std::vector<std::string> events_;
};

TEST_F(ContextMenuTest, RightClickOpensAGtkMenuAndAKeyClosesIt) {
  GtkWidget* root = openRoot(*a_);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(GTK_IS_MENU(root));
  EXPECT_TRUE(gtk_widget_get_visible(root));
  EXPECT_EQ(ContextMenuRegion::openRegion(), a_);
  auto entries = nativeEntries(root);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(labelOf(entries[0]), "复制");
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(entries[1]));
  EXPECT_EQ(labelOf(entries[2]), "删除");
  GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(entries[3]));
  ASSERT_TRUE(submenu && GTK_IS_MENU(submenu));
  EXPECT_EQ(labelOf(nativeEntries(submenu).at(0)), "转发");

  menutest::pressKey(*window_);
  EXPECT_FALSE(gtk_widget_get_visible(root));
  menutest::pressKey(*window_);
  testsupport::drainLoop();
  EXPECT_EQ(events_, std::vector<std::string>{"A dismissed"});
  EXPECT_EQ(ContextMenuRegion::openRegion(), nullptr);
  EXPECT_FALSE(a_->menuOpen());
}

TEST_F(ContextMenuTest, ChoosingDismissesFirstAndActsOnce) {
  GtkWidget* root = openRoot(*a_);
  ASSERT_NE(root, nullptr);
  GtkWidget* copy = nativeEntries(root)[0];
  // GTK's own path: the shell deactivates and activates the item.
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(root), copy, TRUE);
  gtk_menu_item_activate(GTK_MENU_ITEM(copy));  // reported twice
  testsupport::drainLoop();
  EXPECT_EQ(events_, (std::vector<std::string>{"A dismissed", "A 复制"}));

  events_.clear();
  root = openRoot(*a_);
  ASSERT_NE(root, nullptr);
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(root), nativeEntries(root)[2], TRUE);
  testsupport::drainLoop();
  EXPECT_EQ(events_, (std::vector<std::string>{"A dismissed", "A selected 删除"}));

  // A click reported while the menu is still up: the dismissal still comes first.
  events_.clear();
  root = openRoot(*a_);
  ASSERT_NE(root, nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(nativeEntries(root)[2]));
  EXPECT_EQ(events_, (std::vector<std::string>{"A dismissed", "A selected 删除"}));
  menutest::pressKey(*window_);
  testsupport::drainLoop();
  EXPECT_EQ(events_.size(), 2u);
}

TEST_F(ContextMenuTest, OpeningAnotherRegionClosesTheFirst) {
  GtkWidget* first = openRoot(*a_);
  ASSERT_NE(first, nullptr);
  GtkWidget* second = openRoot(*b_);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(first));
  EXPECT_TRUE(gtk_widget_get_visible(second));
  EXPECT_EQ(events_, std::vector<std::string>{"A dismissed"});
  EXPECT_EQ(ContextMenuRegion::openRegion(), b_);
  EXPECT_TRUE(b_->menuOpen());
}

TEST_F(ContextMenuTest, OnlyARightMouseClickWithEntriesOpens) {
  menutest::sendButton(*a_, GDK_BUTTON_PRESS, 1);
  menutest::sendButton(*a_, GDK_BUTTON_RELEASE, 1);
  // Secondary press while the primary is held.
  menutest::sendButton(*a_, GDK_BUTTON_PRESS, 3, 10, 10, GDK_BUTTON1_MASK);
  menutest::sendButton(*a_, GDK_BUTTON_RELEASE, 3);
  EXPECT_EQ(a_->nativeSession(), nullptr);
  EXPECT_FALSE(a_->menuOpen());

  a_->setItems({ContextMenuItem::separatorItem(), ContextMenuItem::separatorItem()});
  menutest::rightClick(*a_);
  EXPECT_EQ(a_->nativeSession(), nullptr);
  EXPECT_EQ(a_->overlayMenu(), nullptr);
  EXPECT_TRUE(events_.empty());
}

TEST_F(ContextMenuTest, FailedNativeMenuFallsBackToTheOverlay) {
  const std::pair<const char*, std::function<void()>> failures[] = {
      {"menu", [] { app::nativeMenuLayer().createMenu = [] { return nullptr; }; }},
      {"item",
       [] {
         app::nativeMenuLayer().createItem = [](const std::string&, bool) { return nullptr; };
       }},
      {"open",
       [] {
         app::nativeMenuLayer().open = [](GtkWidget*, GtkWindow*, app::MenuPoint) { return false; };
       }},
  };
  for (const auto& [name, fail] : failures) {
    SCOPED_TRACE(name);
    app::resetNativeMenuLayer();
    fail();
    events_.clear();
    menutest::rightClick(*a_);
    EXPECT_EQ(a_->nativeSession(), nullptr);
    Gtk::Popover* overlay = a_->overlayMenu();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->get_visible());
    testsupport::drainLoop();
    auto* box = dynamic_cast<Gtk::Box*>(overlay->get_child());
    ASSERT_NE(box, nullptr);
    auto children = box->get_children();
    ASSERT_EQ(children.size(), 4u);
    auto* first = dynamic_cast<Gtk::Button*>(children[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_label(), "复制");
    EXPECT_TRUE(first->is_focus());
    EXPECT_NE(dynamic_cast<Gtk::Separator*>(children[1]), nullptr);

    dynamic_cast<Gtk::Button*>(children[2])->clicked();
    testsupport::drainLoop();
    EXPECT_FALSE(overlay->get_visible());
    EXPECT_EQ(events_, (std::vector<std::string>{"A dismissed", "A selected 删除"}));
  }
}

TEST_F(ContextMenuTest, OverlayClosesOnAKey) {
  app::nativeMenuLayer().open = [](GtkWidget*, GtkWindow*, app::MenuPoint) { return false; };
  menutest::rightClick(*a_);
  ASSERT_NE(a_->overlayMenu(), nullptr);
  menutest::pressKey(*window_);
  testsupport::drainLoop();
  EXPECT_FALSE(a_->overlayMenu()->get_visible());
  EXPECT_EQ(events_, std::vector<std::string>{"A dismissed"});
}

TEST_F(ContextMenuTest, DestroyingAnOpenRegionIsQuiet) {
  ASSERT_NE(openRoot(*a_), nullptr);
  regions_.front().reset();
  testsupport::drainLoop();
  EXPECT_EQ(ContextMenuRegion::openRegion(), nullptr);
  EXPECT_TRUE(events_.empty());
  ASSERT_NE(openRoot(*b_), nullptr);
}

// The fallback popover is on screen when its region goes, alone or with its whole window
// (a grab can fail at any right-click, the page can close at any time after).
TEST_F(ContextMenuTest, DestroyingARegionWithAnOpenOverlayIsQuiet) {
  app::nativeMenuLayer().open = [](GtkWidget*, GtkWindow*, app::MenuPoint) { return false; };
  menutest::rightClick(*a_);
  ASSERT_NE(a_->overlayMenu(), nullptr);
  testsupport::drainLoop();
  // A second opening retires the first popover, which is still waiting to be freed.
  menutest::rightClick(*a_);
  EXPECT_EQ(events_, std::vector<std::string>{"A dismissed"});
  events_.clear();
  regions_.front().reset();
  testsupport::drainLoop();
  EXPECT_EQ(ContextMenuRegion::openRegion(), nullptr);

  // A managed region with its popover open, freed by the window it sits in.
  auto* managed = Gtk::make_managed<ContextMenuRegion>();
  auto* label = Gtk::make_managed<Gtk::Label>("C");
  label->set_size_request(200, 100);
  managed->add(*label);
  managed->setItems({ContextMenuItem::entry("复制")});
  box_->pack_start(*managed);
  box_->show_all();
  testsupport::drainLoop();
  menutest::rightClick(*managed);
  ASSERT_NE(managed->overlayMenu(), nullptr);
  testsupport::drainLoop();
  regions_.clear();
  window_->hide();
  box_.reset();
  window_.reset();
  testsupport::drainLoop();
  EXPECT_EQ(ContextMenuRegion::openRegion(), nullptr);
  EXPECT_TRUE(events_.empty());
}

TEST(ContextMenuItemJson, NestedForm) {
  ContextMenuItem item = ContextMenuItem::submenu(
      "更多", {ContextMenuItem::entry("转发"), ContextMenuItem::separatorItem()});
  EXPECT_EQ(item.toJson(), nlohmann::json::parse(R"({"title": "更多", "items": [
      {"title": "转发", "items": []}, {"title": null, "items": []}]})"));
  app::MenuRegionItem button = app::MenuRegionItem::button("复制");
  EXPECT_EQ(button.toJson(),
            nlohmann::json::parse(R"({"id": null, "title": "复制", "items": []})"));
}

}  // namespace
