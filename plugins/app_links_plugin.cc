#include "plugins/app_links_plugin.h"

#include <glib.h>

#include <algorithm>

namespace plugins {

namespace {

std::vector<AppLinksPlugin*>& livePlugins() {
  static std::vector<AppLinksPlugin*> plugins;
  return plugins;
}

}  // namespace

std::optional<std::string> AppLinksPlugin::findAppLink(const std::vector<std::string>& arguments) {
  for (const std::string& arg : arguments) {
    gchar* scheme = g_uri_parse_scheme(arg.c_str());
    const bool ours = scheme && g_ascii_strcasecmp(scheme, kAppLinkScheme) == 0;
    g_free(scheme);
    if (ours) return arg;
  }
  return std::nullopt;
}

AppLinksPlugin::AppLinksPlugin(std::shared_ptr<engine::Messenger> messenger,
                               const std::vector<std::string>& arguments)
    : channel_(std::move(messenger), kAppLinksChannel, engine::Side::Platform),
      initialLink_(findAppLink(arguments)) {
  channel_.setMethodCallHandler(
      [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
        if (call.method == "getInitialLink") {
          r->success(initialLink_ ? engine::Value(*initialLink_) : engine::Value());
        } else {
          r->notImplemented();
        }
      });
  livePlugins().push_back(this);
}

AppLinksPlugin::~AppLinksPlugin() { std::erase(livePlugins(), this); }

void AppLinksPlugin::deliver(const std::string& uri) {
  channel_.invokeMethod("onLink", engine::ValueMap{{"uri", uri}});
}

void deliverAppLink(const std::string& uri) {
  for (AppLinksPlugin* plugin : livePlugins()) plugin->deliver(uri);
}

void appLinksPluginRegister(engine::Registrar& registrar) {
  std::vector<std::string> arguments;
  if (engine::View* view = engine::View::fromWidget(registrar.view())) {
    arguments = view->project().entryArguments();
  }
  registrar.keepAlive(std::make_shared<AppLinksPlugin>(registrar.messenger(), arguments));
}

}  // namespace plugins
