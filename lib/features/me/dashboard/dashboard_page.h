// The me tab's dashboard: on the left the user's avatar and coin balance, the menu rows and
// "退出登录"; on the right the banner (nickname, membership badge, ID and medals), the three
// feature cards, the recommended groups card and the recommended bots with "点击使用".
// Every entry opens its dialog over the home frame; the two web pages open in the browser.
//
// The home frame builds a new page each time the tab is shown; each page loads the
// recommendations and medals once and refreshes the user's record after its first frame.
// Answers that arrive after the page went change nothing. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task_scope.h"
#include "features/me/dashboard/dashboard_data.h"

namespace core {
class Container;
}

namespace ui {
class MenuEntry;
class TapArea;
class FeatureCard;
}  // namespace ui

namespace me {

class CoinUserWatch;

class DashboardPage : public Gtk::Box {
 public:
  explicit DashboardPage(core::Container& container);
  ~DashboardPage() override;

  // Side column.
  ui::TapArea* balancePill() { return pill_; }
  Gtk::Label* balanceLabel() { return balance_; }
  ui::MenuEntry* menuEntry(const std::string& title);
  Gtk::Button& signOutButton() { return signOut_; }

  // Banner.
  Gtk::Label* nicknameLabel() { return nickname_; }
  Gtk::Widget* vipBadge() { return badge_; }
  std::vector<std::string> medalChips() const;

  // Feature cards, in order: 任务中心, 金币商城, 会员中心.
  ui::TapArea& featureCard(int index) { return *cardAreas_.at(index); }
  int featureCardWidth() const { return cardWidth_; }

  Gtk::Button& allGroupsButton() { return allGroups_; }

  struct BotRow {
    RecommendedBot bot;
    Gtk::Widget* row = nullptr;
    Gtk::Button* use = nullptr;
  };
  const std::vector<BotRow>& botRows() const { return botRows_; }
  Gtk::Box& botsCard() { return botsCard_; }

 protected:
  void on_map() override;
  void on_style_updated() override;

 private:
  Gtk::Widget* buildSide();
  Gtk::Widget* buildMain();
  Gtk::Widget* menuCard(const std::vector<std::pair<std::string, Gtk::Widget*>>& rows);
  void showUser(const proto::User* user);
  void showMedals(const std::vector<proto::Medal>& medals);
  void showBots(const std::vector<RecommendedBot>& bots);
  void layoutFeatureCards(int mainWidth);
  void runEntry(const std::string& title);
  void tintRobot();
  void loadDashboardData();

  core::Container& container_;
  core::TaskScope tasks_;
  std::unique_ptr<CoinUserWatch> userWatch_;
  bool refreshed_ = false;

  Gtk::Box profile_{Gtk::ORIENTATION_VERTICAL};
  ui::TapArea* pill_ = nullptr;
  Gtk::Label* balance_ = nullptr;
  std::map<std::string, ui::MenuEntry*> entries_;
  Gtk::Image* robot_ = nullptr;
  Gtk::Button signOut_{"退出登录"};

  Gtk::Box bannerText_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label* nickname_ = nullptr;
  Gtk::Widget* badge_ = nullptr;
  Gtk::Box medals_{Gtk::ORIENTATION_HORIZONTAL};

  Gtk::ScrolledWindow mainScroller_;
  Gtk::Box cardRow_{Gtk::ORIENTATION_HORIZONTAL};
  std::vector<ui::TapArea*> cardAreas_;
  int cardWidth_ = 0;
  int laidOutFor_ = -1;

  Gtk::Button allGroups_{"全部推荐"};
  Gtk::Box botsCard_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box botList_{Gtk::ORIENTATION_VERTICAL};
  std::vector<BotRow> botRows_;

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace me
