// Notifications of the toast overlay with their own way of coming and going (the ringing
// call banner): a slide-in, swipe-off and a call when they leave.
//
//   app::showNotification("callBanner", card, {.duration = 50s, .swipeOff = true,
//                                              .onClose = [p] { p->stop(); }});
#pragma once

#include <chrono>
#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace app {

// How a notification comes and goes. onClose runs once whenever it leaves the screen: its
// time-out, a swipe, removeNotification, a replacement under the same key or a clear-all.
struct NotificationOptions {
  std::chrono::milliseconds duration{0};   // 0: until removed
  std::chrono::milliseconds animation{0};  // the slide-in; 0: shown at once
  bool swipeOff = false;                   // a drag sideways or upwards takes it away
  std::function<void()> onClose;
};
void showNotification(const std::string& key, GtkWidget* content,
                      const NotificationOptions& options);

}  // namespace app
