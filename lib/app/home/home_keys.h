// Global references to the home frame for code outside the view tree.
//
// homeFrameRef: the state container of the most recent home frame, recorded each time one
// starts and kept when it ends; null before the first. The push dispatcher, the file
// transfer service and the call pages reach the global holders through it.
// homeFrameContext / homeScaffold: the home frame now on screen, for dialogs and for the
// end drawer; null while none is (a frame that is gone is never handed out).
#pragma once

#include <functional>

typedef struct _GtkWidget GtkWidget;

namespace core {
class Container;
}

namespace app {

class HomeFrame;

core::Container* homeFrameRef();
void recordHomeFrameRef(core::Container* container);
// Called with the container each time a frame records it (the realtime wiring forwards it).
void setHomeFrameRefListener(std::function<void(core::Container*)> listener);

GtkWidget* homeFrameContext();
HomeFrame* homeScaffold();

namespace detail {
void setCurrentHomeFrame(HomeFrame* frame);
void forgetHomeFrame(HomeFrame* frame);
}  // namespace detail

}  // namespace app
