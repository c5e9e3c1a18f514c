// The layout sizes the chat page computes from the window and the composer reads. One per
// signed-in home frame, provided by the home shell to the widgets below it.
#pragma once

#include "core/state/notifier.h"

namespace Gtk {
class Widget;
}

namespace app {

struct ChatLayoutMetrics {
  double chatAreaWidth = 0;   // width of the chat pane
  double composerHeight = 0;  // height of the chat pane's bottom area less the toolbar
};

class ChatLayoutNotifier : public core::Notifier<ChatLayoutMetrics> {
 public:
  ChatLayoutNotifier() : Notifier(ChatLayoutMetrics{}, "chat layout disposed") {}
  void setChatAreaWidth(double width);
  void setComposerHeight(double height);
};

// The notifier of the signed-in home around `widget`; null outside one.
ChatLayoutNotifier* chatLayoutOf(Gtk::Widget& widget);

}  // namespace app
