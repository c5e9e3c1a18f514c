// The application's hold on the engine: the messenger its channels use and the view widget
// it draws into. Set once by the entry; tests set their own messenger.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace app {

class EngineBinding {
 public:
  static void initialize(const engine::EntryContext& context);
  static void initializeForTest(std::shared_ptr<engine::Messenger> messenger);
  static bool initialized();
  static EngineBinding& instance();

  const std::shared_ptr<engine::Messenger>& messenger() const { return messenger_; }
  GtkWidget* view() const { return view_; }
  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  std::shared_ptr<engine::Messenger> messenger_;
  GtkWidget* view_ = nullptr;
  std::vector<std::string> arguments_;
};

}  // namespace app
