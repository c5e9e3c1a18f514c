#include "app/home/home_keys.h"

#include "app/home/home_frame.h"

namespace app {

namespace {
core::Container* gRef = nullptr;
HomeFrame* gFrame = nullptr;
std::function<void(core::Container*)>& refListener() {
  static std::function<void(core::Container*)> listener;
  return listener;
}
}  // namespace

core::Container* homeFrameRef() { return gRef; }

void recordHomeFrameRef(core::Container* container) {
  gRef = container;
  if (refListener()) refListener()(container);
}

void setHomeFrameRefListener(std::function<void(core::Container*)> listener) {
  refListener() = std::move(listener);
}

GtkWidget* homeFrameContext() { return gFrame ? GTK_WIDGET(gFrame->gobj()) : nullptr; }

HomeFrame* homeScaffold() { return gFrame; }

namespace detail {
void setCurrentHomeFrame(HomeFrame* frame) { gFrame = frame; }
void forgetHomeFrame(HomeFrame* frame) {
  if (gFrame == frame) gFrame = nullptr;
}
}  // namespace detail

}  // namespace app
