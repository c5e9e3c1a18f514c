// BotDetailPage: the `bot` cover of the home frame. It reads {"botId"} from the cover
// arguments when it is made, loads the bot's detail once (v1/bot/bot-detail) and shows, in
// one scrolling column under a floating "返回", the cards whose data arrived: the header
// (when the bot has an `id`) with "点击使用" or "点击申请", the introduction, the
// instructions and the groups that use the bot. Its requests end with the page.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"

namespace Gtk {
class Button;
}

namespace core {
class Container;
}

namespace bots {

class BotDetailPage : public Gtk::Overlay {
 public:
  explicit BotDetailPage(core::Container& container);
  ~BotDetailPage() override;

  core::Task<void> loadBotDetail();
  void useOrApplyBot();
  void applyToJoinBotGroup(const nlohmann::json& group);
  void askAddAuthorAsFriend();
  void closeBotDetail();

  bool loaded() const { return loaded_; }
  const nlohmann::json& bot() const { return bot_; }
  int isAdd() const { return isAdd_; }
  // The cards now shown, by their style class ("bot-detail-header", "-intro",
  // "-instructions", "-groups").
  Gtk::Widget* card(const std::string& cssClass) const;
  Gtk::Button* actionButton() const { return action_; }
  Gtk::Button* authorButton() const { return author_; }

 private:
  void rebuild();
  Gtk::Widget* headerCard();
  Gtk::Widget* introCard();
  Gtk::Widget* instructionsCard();
  Gtk::Widget* groupsCard();
  core::Task<void> applyForBot(std::string botId);
  core::Task<void> applyForGroup(nlohmann::json group);
  core::Task<void> applyFriendWithBotAuthor();

  core::Container& container_;
  Gtk::Box* column_ = nullptr;
  Gtk::Button* action_ = nullptr;
  Gtk::Button* author_ = nullptr;
  nlohmann::json bot_ = nlohmann::json::object();
  nlohmann::json user_ = nlohmann::json::object();
  nlohmann::json instructions_ = nlohmann::json::array();
  nlohmann::json groups_ = nlohmann::json::array();
  int isAdd_ = 0;
  bool loaded_ = false;
  // Dialogs the page opened answer into it only while it lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  core::TaskScope tasks_;
};

}  // namespace bots
