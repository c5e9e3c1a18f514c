// The one symbol the engine looks up in libappcore.so.
#include "app/app_main.h"
#include "app/engine_binding.h"
#include "core/channels/platform_channel.h"
#include "engine/engine.h"
#include "features/account/install.h"
#include "features/agent_cards/install.h"
#include "features/chat/install.h"
#include "features/composer/install.h"
#include "features/contacts/install.h"
#include "features/conversations/install.h"

extern "C" __attribute__((visibility("default"))) void larkbay_app_entry(
    const engine::EntryContext* context) {
  if (!context || context->abiVersion != engine::kEntryAbiVersion) return;
  app::EngineBinding::initialize(*context);
  core::setPlatformMessenger(context->messenger);
  account::install();
  contacts::install();
  conversations::install();
  chat::install();
  agent_cards::install();
  composer::install();
  app::main();
}
