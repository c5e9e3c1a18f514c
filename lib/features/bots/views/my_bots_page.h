// MyBotsPage: the bot console, the bots the signed-in user created. A row opens that bot's
// developer settings, "创建机器人" the create dialog and "消息转发" the forwarding dialog,
// each in place of the console.
//
//   bots::openMyBotsPage(anyWidgetInWindow, container);
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "ui/dialogs/dialog_host.h"

namespace Gtk {
class Stack;
}

namespace core {
class Container;
}

namespace bots {

inline constexpr int kMyBotsWidth = 480;
inline constexpr int kMyBotsHeight = 600;

class MyBotsList;

class MyBotsPage : public Gtk::Box {
 public:
  enum class Body { loading, empty, list };

  MyBotsPage(ui::DialogRoute& route, core::Container& container);
  ~MyBotsPage() override;

  // Fills the list from getMyBots; the progress indicator stands in meanwhile. A failed
  // answer keeps the bots shown before.
  core::Task<void> loadMyBots();

  bool loading() const { return loading_; }
  const std::vector<nlohmann::json>& myBots() const { return myBots_; }
  Body body() const;
  MyBotsList& list() { return *list_; }

  void openBot(const nlohmann::json& record);
  void openCreate();
  // "消息转发": the forwarding dialog in place of the console.
  void openForwarding();

 private:
  void showBody();
  core::Task<std::vector<nlohmann::json>> refreshForList();

  std::weak_ptr<ui::DialogRoute> route_;
  core::Container& container_;
  std::vector<nlohmann::json> myBots_;
  bool loading_ = true;
  Gtk::Stack* stack_ = nullptr;
  MyBotsList* list_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> openMyBotsPage(Gtk::Widget& context, core::Container& container);

}  // namespace bots
