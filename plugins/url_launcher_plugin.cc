#include "plugins/url_launcher_plugin.h"

#include <gio/gio.h>

namespace plugins {

std::string UrlLauncherPlugin::normalise(const std::string& url) {
  if (url.empty()) return "";
  if (url[0] == '/') {
    if (!g_file_test(url.c_str(), G_FILE_TEST_EXISTS)) return "";
    gchar* uri = g_filename_to_uri(url.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
  }
  gchar* scheme = g_uri_parse_scheme(url.c_str());
  if (!scheme) return "";
  g_free(scheme);
  return url;
}

bool UrlLauncherPlugin::canLaunch(const std::string& url) {
  const std::string uri = normalise(url);
  if (uri.empty()) return false;
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  bool ok = false;
  if (g_ascii_strcasecmp(scheme, "file") == 0) {
    GFile* file = g_file_new_for_uri(uri.c_str());
    ok = g_file_query_exists(file, nullptr);
    g_object_unref(file);
  } else {
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme);
    ok = handler != nullptr;
    if (handler) g_object_unref(handler);
  }
  g_free(scheme);
  return ok;
}

UrlLauncherPlugin::UrlLauncherPlugin(std::shared_ptr<engine::Messenger> messenger)
    : channel_(std::move(messenger), kUrlLauncherChannel, engine::Side::Platform) {
  channel_.setMethodCallHandler(
      [](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
        const std::string& url = call.arguments["url"].asString();
        if (call.method == "canLaunch") {
          r->success(canLaunch(url));
        } else if (call.method == "launch") {
          const std::string uri = normalise(url);
          if (uri.empty()) {
            r->success(false);
            return;
          }
          auto* held = new std::shared_ptr<engine::Responder>(r);
          g_app_info_launch_default_for_uri_async(
              uri.c_str(), nullptr, nullptr,
              [](GObject*, GAsyncResult* result, gpointer data) {
                auto* responder = static_cast<std::shared_ptr<engine::Responder>*>(data);
                GError* error = nullptr;
                gboolean ok = g_app_info_launch_default_for_uri_finish(result, &error);
                if (error) g_error_free(error);
                (*responder)->success(static_cast<bool>(ok));
                delete responder;
              },
              held);
        } else {
          r->notImplemented();
        }
      });
}

void urlLauncherPluginRegister(engine::Registrar& registrar) {
  registrar.keepAlive(std::make_shared<UrlLauncherPlugin>(registrar.messenger()));
}

}  // namespace plugins
