// GroupBotListPage: the view beside a group's chat information page under the key groupBot.
// It shows the group's bots (groupBotsProvider) with their status; a manager also gets
// "邀请机器人" (toggles the second-level key selectBot) and, per bot, "设置" (when the bot has
// a settings form), "权限" and "移除". A tap on a row closes the drawer and opens the bot's
// chat. While the list has no value a lone "查看更多" stands in its place. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/proto/bot.pb.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace ui {
class LazyList;
}

namespace groups {

inline constexpr char kGroupBotsPlaceholder[] = "查看更多";
inline constexpr char kInviteBotLabel[] = "邀请机器人";
inline constexpr char kRemoveBotDone[] = "移除成功";

class GroupBotListPage : public Gtk::Box {
 public:
  GroupBotListPage(core::Container& container, std::string groupId);
  ~GroupBotListPage() override;

  // The bots shown (empty while the placeholder stands).
  const std::vector<proto::Bot>& bots() const { return bots_; }
  bool showsPlaceholder() const;
  bool canManage() const;
  // The row of bot `index` while it is on screen, else null.
  Gtk::Widget* rowWidget(int index) const;
  Gtk::Widget* inviteButton() const;

  // What the row's parts do.
  void openBotChat(int index);
  void openSettingsForm(int index);
  void openPermissions(int index);
  void confirmRemove(int index);

  class Model;

 private:
  void rebuild();
  core::Task<void> removeBot(std::string botId);
  core::Task<void> sendSettings(std::string botId, std::string formJson);
  void refreshBots();

  core::Container& container_;
  std::string groupId_;
  std::vector<proto::Bot> bots_;
  bool manage_ = false;
  Gtk::Box* invite_ = nullptr;
  Gtk::Widget* placeholder_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  std::unique_ptr<Model> model_;
  ui::LazyList* list_ = nullptr;
  core::Subscription botsSub_;
  core::Subscription infoSub_;
  core::TaskScope tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace groups
