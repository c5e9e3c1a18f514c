#include "runner/plugin_registrant.h"

#include "plugins/app_links_plugin.h"
#include "plugins/audio_player_plugin.h"
#include "plugins/device_id_plugin.h"
#include "plugins/emoji_picker_plugin.h"
#include "plugins/file_saver_plugin.h"
#include "plugins/livekit/livekit_plugin.h"
#include "plugins/native_extensions_plugin.h"
#include "plugins/screen_retriever_plugin.h"
#include "plugins/system_tray_plugin.h"
#include "plugins/url_launcher_plugin.h"
#include "plugins/video_player_plugin.h"
#include "plugins/webrtc/webrtc_plugin.h"
#include "plugins/window_manager_plugin.h"

namespace {

// The window manager kind also owns the tray: hiding to the tray is its close behaviour.
void windowManagerAndTrayRegister(engine::Registrar& registrar) {
  plugins::windowManagerPluginRegister(registrar);
  plugins::systemTrayPluginRegister(registrar);
}

// Crash reports are sent by the application itself; this slot attaches nothing.
void crashReporterRegister(engine::Registrar&) {}

struct PluginSlot {
  const char* name;
  void (*registerWith)(engine::Registrar&);
};

// The order of kinds is fixed; a kind whose plugin is not built yet has no slot here.
constexpr PluginSlot kPlugins[] = {
    {"app_links", plugins::appLinksPluginRegister},
    {"audio_player", plugins::audioPlayerPluginRegister},
    // The desktop drop target comes before the emoji picker.
    {"emoji_picker", plugins::emojiPickerPluginRegister},
    {"file_saver", plugins::fileSaverPluginRegister},
    {"device_info", plugins::deviceInfoPluginRegister},
    {"webrtc", plugins::webrtcPluginRegister},
    // The engine context (its textures are engine::TextureRegistry) follows the video player.
    {"video_player", plugins::videoPlayerPluginRegister},
    {"livekit_client", plugins::liveKitPluginRegister},
    {"screen_retriever", plugins::screenRetrieverPluginRegister},
    {"crash_reporter", crashReporterRegister},
    // The clipboard part of the native extensions; drag and drop joins it later.
    {"native_extensions", plugins::nativeExtensionsPluginRegister},
    {"unique_device_id", plugins::uniqueDeviceIdPluginRegister},
    {"url_launcher", plugins::urlLauncherPluginRegister},
    {"window_manager", windowManagerAndTrayRegister},
};

}  // namespace

void fl_register_plugins(engine::PluginRegistry& registry) {
  for (const PluginSlot& slot : kPlugins) {
    std::unique_ptr<engine::Registrar> registrar = registry.getRegistrarForPlugin(slot.name);
    slot.registerWith(*registrar);
  }
}
