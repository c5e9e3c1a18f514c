#include "app/wiring/core_wiring.h"

#include "app/home/connection_state.h"
#include "app/home/home_keys.h"
#include "app/links/link_opener.h"
#include "app/toast/toast.h"
#include "core/channels/platform_channel.h"
#include "core/lifecycle/window_events.h"
#include "core/push/push_handlers.h"
#include "core/ws/websocket_service.h"
#include "ui/text/link_handler.h"

namespace app {

void wireCoreServices() {
  core::PushHandlers& push = core::pushHandlers();
  push.homeFrameRef = [] { return homeFrameRef(); };
  push.dismissToasts = [] { closeAllToasts(); };
  setConnectionStateSource([](ConnectionStateListener listener) {
    return core::WebSocketService::instance().listenState(std::move(listener));
  });
  ui::setLinkHandler([](const std::string& url) { openLink(url); });
  // One App-side listener of the window-manager channel for every window event.
  if (auto messenger = core::platformMessenger()) core::WindowEvents::instance().attach(messenger);
}

}  // namespace app
