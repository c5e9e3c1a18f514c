// BotDiscoveryPage: the bot tab. Left, in one scrolling column, the banner carousel and the
// four-column grid of new bots; right, "推荐机器人" over the scrolling list of recommended
// bots. Each section follows its list holder (bot_discovery_api.h) and shows nothing while
// it loads or when it failed. Every bot opens its detail page, never its chat. The page
// discards the three lists when it goes, so the next visit asks again.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/grid.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "core/state/subscription.h"
#include "features/bots/bot_discovery_api.h"

namespace core {
class Container;
}

namespace bots {

class BotBannerCarousel;

inline constexpr int kNewBotColumns = 4;
inline constexpr int kNewBotGap = 15;

class BotDiscoveryPage : public Gtk::Box {
 public:
  explicit BotDiscoveryPage(core::Container& container);
  ~BotDiscoveryPage() override;

  // Null while the banners are not shown.
  BotBannerCarousel* carousel() const { return carousel_; }
  // The new bots' grid (its rows and cells) and cards, and the recommended cards.
  Gtk::Grid* newBotsGrid() const { return grid_; }
  int newBotRows() const;
  const std::vector<Gtk::Widget*>& newBotCards() const { return newBotCards_; }
  int emptyCells() const { return emptyCells_; }
  const std::vector<Gtk::Widget*>& recommendedCards() const { return recommendedCards_; }

 private:
  void showBanners(const nlohmann::json* banners);
  void showNewBots(const nlohmann::json* bots);
  void showRecommended(const nlohmann::json* bots);
  Gtk::Widget* newBotCard(const nlohmann::json& bot);
  Gtk::Widget* recommendedCard(const nlohmann::json& bot);

  core::Container& container_;
  BotDiscoveryWatch watch_{container_};
  Gtk::Box* bannerSlot_ = nullptr;
  Gtk::Box* gridSlot_ = nullptr;
  Gtk::Box* recommendedList_ = nullptr;
  BotBannerCarousel* carousel_ = nullptr;
  Gtk::Grid* grid_ = nullptr;
  std::vector<Gtk::Widget*> newBotCards_;
  std::vector<Gtk::Widget*> recommendedCards_;
  int emptyCells_ = 0;
  std::vector<core::Subscription> subscriptions_;
};

}  // namespace bots
