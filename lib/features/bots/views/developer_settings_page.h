// BotDeveloperSettingsPage: the developer console of one bot for its creator ("机器人管理"):
// how the bot receives its events, its token and send address, the ways into its settings
// form, instructions and quick menus, and its event switches. It reads the bot record it
// is given and never changes it; the three linked pages open in its place.
//
//   bots::openBotDeveloperSettings(anyWidgetInWindow, record);
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/async/task.h"
#include "ui/dialogs/dialog_host.h"

namespace Gtk {
class Entry;
class RadioButton;
class Revealer;
class Stack;
class Switch;
}  // namespace Gtk

namespace bots {

class SecretValue;

inline constexpr int kDeveloperSettingsWidth = 560;
inline constexpr int kDeveloperSettingsHeight = 700;

inline constexpr int kSubscribeWebSocket = 1;
inline constexpr int kSubscribeHttp = 0;

class BotDeveloperSettingsPage : public Gtk::Box {
 public:
  BotDeveloperSettingsPage(ui::DialogRoute& route, nlohmann::json record);
  ~BotDeveloperSettingsPage() override;

  // Each completes when its work has finished; the answers of a closed page change nothing.
  core::Task<void> loadBotEventSubscriptions();
  core::Task<void> toggleBotEvent(std::string eventType, bool on);
  core::Task<void> confirmResetToken();
  core::Task<void> saveSubscription();
  core::Task<void> restoreSubscription();
  void openBotSettingsForm();
  void openInstructionList();
  void openMenuList();

  void setSubscribeType(std::int64_t type);

  // What the page shows, for tests.
  const std::string& botId() const { return botId_; }
  std::int64_t subscribeType() const { return subscribeType_; }
  std::int64_t linkStop() const { return linkStop_; }
  bool warningShown() const;
  bool websocketViewShown() const;
  bool eventsLoading() const { return eventsLoading_; }
  const std::string& token() const { return token_; }
  const std::map<std::string, nlohmann::json>& eventStatuses() const { return statuses_; }
  // The switch of an event type while the switches are shown, else null.
  Gtk::Switch* eventSwitch(const std::string& eventType) const;
  Gtk::Entry& linkField() { return *linkField_; }
  SecretValue& websocketValue() { return *wsValue_; }
  SecretValue& tokenValue() { return *tokenValue_; }
  SecretValue& sendValue() { return *sendValue_; }

 private:
  bool open() const;
  Gtk::Widget* buildBasicInfo();
  Gtk::Widget* buildSubscription();
  Gtk::Widget* buildSendConfig();
  Gtk::Widget* buildLinkCard(const std::string& title, const std::string& subtitle,
                             std::function<void()> onTap);
  Gtk::Widget* buildEvents();
  void showSubscription();
  void showToken();
  void showEvents();
  void replaceWith(const std::function<void(Gtk::Widget&)>& open);

  std::weak_ptr<ui::DialogRoute> route_;
  nlohmann::json record_;
  std::string botId_;
  std::string avatarUrl_;
  std::string token_;
  std::string nickname_;
  std::string introduction_;
  std::int64_t linkStop_ = 0;
  std::int64_t subscribeType_ = 0;
  std::map<std::string, nlohmann::json> statuses_;
  bool eventsLoading_ = false;

  Gtk::Revealer* warning_ = nullptr;
  Gtk::RadioButton* websocketRadio_ = nullptr;
  Gtk::RadioButton* httpRadio_ = nullptr;
  Gtk::Stack* addressStack_ = nullptr;
  Gtk::Entry* linkField_ = nullptr;
  SecretValue* wsValue_ = nullptr;
  SecretValue* tokenValue_ = nullptr;
  SecretValue* sendValue_ = nullptr;
  Gtk::Stack* eventsStack_ = nullptr;
  Gtk::Box* eventGroups_ = nullptr;
  std::map<std::string, Gtk::Switch*> switches_;
  bool syncing_ = false;  // the view is being set from the state: no switch or radio acts
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::shared_ptr<ui::DialogRoute> openBotDeveloperSettings(Gtk::Widget& context,
                                                          nlohmann::json record);

}  // namespace bots
