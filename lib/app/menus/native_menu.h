// Native right-click menus: a GtkMenu (with submenus) opened at a point of a window.
//
//   auto session = app::openNativeContextMenu(window, items, onClosed, onSelected, {x, y});
//   ...
//   app::closeNativeMenu(*session);
//
// The session flags keep close, dispose and the callbacks idempotent whatever order GTK
// reports deactivation, hiding and item activation in. Choosing an item reports the
// menu closed first and then the selection. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/menus/context_menu_item.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace app {

struct MenuPoint {
  double x = 0;  // in the window's coordinates
  double y = 0;
};

class NativeMenuError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct NativeMenuSession {
  std::function<void(const ContextMenuItem&)> onSelected;
  std::function<void()> onClosed;
  std::vector<GtkWidget*> menus;  // root first, then submenus; we own a reference
  std::vector<GtkWidget*> nativeItems;
  std::vector<std::function<void()>> removers;
  GtkWidget* root = nullptr;
  bool opened = false;
  bool rootShown = false;
  bool rootClosed = false;
  bool closing = false;
  bool disposed = false;
  bool closedNotified = false;
  bool selectionDone = false;
  // Keeps the session alive while GTK callbacks may still arrive.
  std::weak_ptr<NativeMenuSession> self;

  ~NativeMenuSession();
};

// The menu layer's operations that can fail; tests replace them to drive the fallback.
struct NativeMenuLayer {
  std::function<GtkWidget*()> createMenu;
  std::function<GtkWidget*(const std::string& label, bool submenu)> createItem;
  // Shows `menu` at `at` of `window`; false when it could not be shown.
  std::function<bool(GtkWidget* menu, GtkWindow* window, MenuPoint at)> open;
};
NativeMenuLayer& nativeMenuLayer();
// Restores the GTK operations.
void resetNativeMenuLayer();

// None when there is no window or the menu could not be built or opened (reported on
// stderr with the library name "liqiao context menu").
std::shared_ptr<NativeMenuSession> openNativeContextMenu(
    GtkWindow* window, const std::vector<ContextMenuItem>& items, std::function<void()> onClosed,
    std::function<void(const ContextMenuItem&)> onSelected, MenuPoint at);

// Throws NativeMenuError "Failed to create native menu" / "... menu item".
GtkWidget* buildNativeMenu(NativeMenuSession& session, const std::vector<ContextMenuItem>& items);
// Throws NativeMenuError "Failed to position native menu" / "Failed to open native menu".
void positionAndOpenNativeMenu(NativeMenuSession& session,
                               const std::vector<ContextMenuItem>& items, GtkWindow* window,
                               MenuPoint at);
void closeNativeMenu(NativeMenuSession& session);
void disposeNativeMenuSession(NativeMenuSession& session);

// Tests: the native root menu of a session (a GtkMenu).
inline GtkWidget* nativeRootMenu(const NativeMenuSession& session) { return session.root; }

}  // namespace app
