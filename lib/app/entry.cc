// The one symbol the engine looks up in libappcore.so.
#include "app/app_main.h"
#include "app/engine_binding.h"
#include "app/startup/app_quit.h"
#include "core/channels/platform_channel.h"
#include "engine/engine.h"
#include "features/install_all.h"

extern "C" __attribute__((visibility("default"))) void larkbay_app_entry(
    const engine::EntryContext* context) {
  if (!context || context->abiVersion != engine::kEntryAbiVersion) return;
  app::EngineBinding::initialize(*context);
  core::setPlatformMessenger(context->messenger);
  features::installAll();
  app::main();
  app::installQuitHandling();
}
