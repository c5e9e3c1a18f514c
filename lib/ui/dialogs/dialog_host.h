// Modal dialogs inside the main window.
//
//   auto route = ui::pushDialog(anyWidgetInWindow, [](ui::DialogRoute& r) {
//     auto* card = Gtk::make_managed<MyCard>();
//     card->onOk = [&r] { r.pop(true); };
//     return card;
//   }, {.barrierDismissible = true, .maxWidth = 360});
//
// A dialog is a layer over the window's content: a barrier of black at 45 % that takes
// every pointer event, with the dialog centred on it. The window's content keeps its looks
// but gets no input: pointer events land on the barrier and keyboard focus stays inside
// the top dialog (Tab cycles within it). The layer takes the focus when it opens; Escape
// (also bubbling up from a field inside) and a tap on the barrier close it with no value
// when it is dismissible, and do nothing otherwise. Dialogs stack; the top one gets input.
//
// The layers live in a DialogHost, an overlay that should be the window's child; when a
// window has none, the first dialog puts one between the window and its child. Main loop
// only.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <vector>

#include "ui/theme/palette.h"

typedef struct _GdkEventButton GdkEventButton;

namespace Gtk {
class Widget;
}

namespace ui {

inline constexpr Argb kBarrierColor = 0x73000000;
// Space kept between a dialog and the window's edges.
inline constexpr int kDialogInsetX = 40;
inline constexpr int kDialogInsetY = 24;

struct ModalOptions {
  bool barrierDismissible = true;
  Argb barrierColor = kBarrierColor;
  int maxWidth = -1;             // -1: no limit but the window's
  int maxHeight = -1;            // -1: the window's height less the insets
  double maxHeightFraction = 0;  // > 0: at most this share of the window's height
  // True: the dialog is exactly maxWidth wide (when the window allows); false: its natural
  // width up to maxWidth.
  bool fillMaxWidth = true;
  // The dialog takes the whole window (full-screen viewers); the sizes above are ignored.
  bool fullWindow = false;
  // The dialog widget paints its own CSS background (a plain box, not drawing over itself
  // with anything translucent): the barrier is then left out where that background is
  // opaque, clear of its margin, border and corners.
  bool opaqueBackground = false;
};

class DialogHost;
class DialogLayer;

class DialogRoute : public std::enable_shared_from_this<DialogRoute> {
 public:
  ~DialogRoute();

  // Closes the dialog with `result` (empty: no value). The first close wins; later calls do
  // nothing. Safe inside the dialog's own signal handlers: the layer is hidden at once and
  // destroyed in a later loop turn.
  void pop(std::any result = {});
  // What the barrier and Escape do: pop() with no value, when the dialog is dismissible.
  void dismiss();
  bool isOpen() const { return open_; }
  bool barrierDismissible() const { return options_.barrierDismissible; }

  // While open: the layer (barrier) and the dialog widget; null after closing.
  Gtk::Widget* layer() const;
  Gtk::Widget* content() const;

 private:
  friend std::shared_ptr<DialogRoute> pushDialog(Gtk::Widget&,
                                                 const std::function<Gtk::Widget*(DialogRoute&)>&,
                                                 ModalOptions, std::function<void(std::any)>);
  friend class DialogHost;
  DialogRoute() = default;

  ModalOptions options_;
  std::function<void(std::any)> onClose_;
  DialogHost* host_ = nullptr;
  DialogLayer* layer_ = nullptr;
  bool open_ = false;
};

using DialogBuilder = std::function<Gtk::Widget*(DialogRoute&)>;

// Shows the widget `build` returns (managed) as a modal dialog in the window of `context`
// and returns its route; `onClose` receives the result once. Throws std::logic_error when
// `context` is not inside a window.
std::shared_ptr<DialogRoute> pushDialog(Gtk::Widget& context, const DialogBuilder& build,
                                        ModalOptions options,
                                        std::function<void(std::any)> onClose = {});

// A callback that closes `route` with `result`; harmless once the route is gone.
std::function<void()> popWith(DialogRoute& route, std::any result = {});

// The open dialogs of the window of `context`, bottom to top.
std::vector<std::shared_ptr<DialogRoute>> openDialogs(Gtk::Widget& context);

// Whether a press that reached `owner` (a widget with its own window) lies on its child
// `area`. A press inside bubbles up with the coordinates of the window it happened in (an
// event box's, a list's): they are brought into owner's window first.
bool pressIsOn(const GdkEventButton& event, Gtk::Widget& owner, const Gtk::Widget& area);

}  // namespace ui
