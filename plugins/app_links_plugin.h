// Application links: "app_links" channel with "getInitialLink" -> the first "liqiao://"
// link among the program's arguments (the desktop entry starts "larkbay %u"), or null.
// A link opened while the program runs is handed to the running instance by the runner
// (a single GApplication), which passes it on with deliverAppLink(): the app side gets
// "onLink" {uri} on the same channel.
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
  ~AppLinksPlugin();
  AppLinksPlugin(const AppLinksPlugin&) = delete;
  AppLinksPlugin& operator=(const AppLinksPlugin&) = delete;

  // Hands a link that arrived while running to the app ("onLink").
  void deliver(const std::string& uri);

  // The first argument whose scheme is ours (compared without regard to case).
  static std::optional<std::string> findAppLink(const std::vector<std::string>& arguments);

 private:
  engine::MethodChannel channel_;
  std::optional<std::string> initialLink_;
};

// Gives `uri` to every live plugin (the runner's view has one). Main loop only.
void deliverAppLink(const std::string& uri);

// Reads the arguments the runner gave the engine project of the registrar's view.
void appLinksPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
