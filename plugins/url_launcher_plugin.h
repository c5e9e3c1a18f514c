// URL launcher: "url_launcher" channel with "canLaunch" {url} -> bool and
// "launch" {url, mode, headers, enableJavaScript, enableDomStorage} -> bool. Addresses go
// to the desktop's default handler of their scheme; a local path or file: address to the
// default application of its type. Both modes ("platformDefault", "externalApplication")
// mean the default handler here, and the web-view settings and headers have no web view to
// go to: the desktop's browser is started with the address alone, so they are not forwarded.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"

namespace plugins {

inline constexpr const char* kUrlLauncherChannel = "url_launcher";

class UrlLauncherPlugin {
 public:
  explicit UrlLauncherPlugin(std::shared_ptr<engine::Messenger> messenger);

  // Turns a local path into a file: URI and leaves other addresses unchanged; "" when the
  // text is neither an address with a scheme nor an existing path.
  static std::string normalise(const std::string& url);
  static bool canLaunch(const std::string& url);

 private:
  engine::MethodChannel channel_;
};

void urlLauncherPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
