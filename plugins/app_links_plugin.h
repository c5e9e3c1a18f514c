// Application links: "app_links" channel with "getInitialLink" -> the first "liqiao://"
// link among the program's arguments (the desktop entry starts "larkbay %u"), or null.
// The application is non-unique, so a link opened while it runs starts a new process with
// that link as its start link; no link is handed to a running instance on this platform.
// The app side still accepts "onLink" {uri} on the same channel for such a hand-over.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace plugins {

inline constexpr const char* kAppLinksChannel = "app_links";
inline constexpr const char* kAppLinkScheme = "liqiao";

class AppLinksPlugin {
 public:
  AppLinksPlugin(std::shared_ptr<engine::Messenger> messenger,
                 const std::vector<std::string>& arguments);

  // The first argument whose scheme is ours (compared without regard to case).
  static std::optional<std::string> findAppLink(const std::vector<std::string>& arguments);

 private:
  engine::MethodChannel channel_;
  std::optional<std::string> initialLink_;
};

// Reads the arguments the runner gave the engine project of the registrar's view.
void appLinksPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
