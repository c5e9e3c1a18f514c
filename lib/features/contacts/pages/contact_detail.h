// The detail panes of the contacts tab: a friend, group or bot (header band, introduction,
// medals, the chat button and the instruction list), and an application with its answer
// buttons. Each is built for one selected row and watches the ChatInfo of its id.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace chat {
struct ChatInfo;
}

namespace contacts {

// Calls the instruction list of the row's id (its chatId when it has none) and, while that
// row is still the selected one, shows the answer's instructions.
core::Task<void> loadContactInstructions(core::Container& container, nlohmann::json raw);
// Opens the row's chat.
void openContactChat(core::Container& container, const nlohmann::json& raw);

class ContactDetail : public Gtk::Box {
 public:
  ContactDetail(core::Container& container, nlohmann::json raw);
  ~ContactDetail() override;

 private:
  void showInfo(const chat::ChatInfo& info);
  void showInstructions();

  core::Container& container_;
  nlohmann::json raw_;
  Gtk::Box nameLine_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Box vipSlot_;
  Gtk::Label intro_;
  Gtk::Box medals_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Box instructions_{Gtk::ORIENTATION_VERTICAL, 10};
  core::Subscription infoSub_;
  core::Subscription instructionsSub_;
  core::TaskScope tasks_;
};

// What the application pane asks of the list beside it.
struct ApplicationListHooks {
  std::function<void(std::int64_t requestId)> markHandled;
  std::function<void(std::int64_t requestId, const char* key, std::int64_t value)> setField;
};

// The answer to the selected application: 1 accept, 2 reject.
core::Task<void> answerApplication(core::Container& container, nlohmann::json raw, int agree,
                                   ApplicationListHooks hooks);

class ApplicationDetail : public Gtk::Box {
 public:
  ApplicationDetail(core::Container& container, nlohmann::json raw, ApplicationListHooks hooks);
  ~ApplicationDetail() override;

 private:
  void showInfo(const chat::ChatInfo& info);
  core::Task<void> ignore();

  core::Container& container_;
  nlohmann::json raw_;
  ApplicationListHooks hooks_;
  Gtk::Box vipSlot_;
  Gtk::Box medals_{Gtk::ORIENTATION_HORIZONTAL, 4};
  core::Subscription infoSub_;
  core::TaskScope tasks_;
};

}  // namespace contacts
