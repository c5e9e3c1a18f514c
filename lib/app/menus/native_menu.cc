/*
 * Builds a GTK menu from a list of entries, pops it up at a point in the window and reports its
 * closing and the chosen entry once each. openNativeContextMenu() creates a session that holds
 * references to the menus and entries, and returns null when a step fails so that the caller can
 * fall back. GTK's signals then set the session's shown and closed flags, and closeNativeMenu()
 * uses them to choose between disposing now and waiting for the deactivate signal. Widget creation
 * and popping up go through a replaceable layer, and widgets are released in an idle turn.
 */
#include "app/menus/native_menu.h"

#include <gtk/gtk.h>

#include "core/log/log.h"

namespace app {

namespace {

constexpr const char* kLibraryName = "liqiao context menu";

struct ItemClick {
  // Weak, because the session holds the item whose handler owns this record; a shared pointer
  // would keep the session alive in a circle.
  std::weak_ptr<NativeMenuSession> session;
  ContextMenuItem item;
};

NativeMenuLayer gtkLayer() {
  NativeMenuLayer layer;
  layer.createMenu = [] { return gtk_menu_new(); };
  layer.createItem = [](const std::string& label, bool) {
    return gtk_menu_item_new_with_label(label.c_str());
  };
  layer.open = [](GtkWidget* menu, GtkWindow* window, MenuPoint at) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(window));
    const GdkRectangle rect{static_cast<int>(at.x), static_cast<int>(at.y), 1, 1};
    // The right-button release that asked for the menu, when there is one: GTK grabs with it.
    GdkEvent* trigger = gtk_get_current_event();
    gtk_menu_popup_at_rect(GTK_MENU(menu), target, &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger);
    if (trigger) gdk_event_free(trigger);
    // A popup that could not take place leaves the menu hidden, and false here becomes a failed
    // opening.
    return static_cast<bool>(gtk_widget_get_visible(menu));
  };
  return layer;
}

// Widgets go in a later main-loop turn: a menu may be disposed from inside one of its own
// signal emissions.
void releaseLater(std::vector<GtkWidget*> menus, std::vector<GtkWidget*> items) {
  if (menus.empty() && items.empty()) return;
  auto* held = new std::pair<std::vector<GtkWidget*>, std::vector<GtkWidget*>>(std::move(menus),
                                                                               std::move(items));
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* widgets =
            static_cast<std::pair<std::vector<GtkWidget*>, std::vector<GtkWidget*>>*>(data);
        for (GtkWidget* item : widgets->second) g_object_unref(item);
        // Destroying the root also takes down its items and submenus; the reference still held on
        // a submenu keeps it valid until its own turn in the loop.
        for (GtkWidget* menu : widgets->first) {
          if (gtk_menu_get_attach_widget(GTK_MENU(menu))) gtk_menu_detach(GTK_MENU(menu));
          gtk_widget_destroy(menu);
          g_object_unref(menu);
        }
        delete widgets;
        return G_SOURCE_REMOVE;
      },
      held);
}

void notifyClosed(NativeMenuSession& s) {
  // A failed opening stays silent, since the caller shows a substitute. closedNotified lets
  // deactivation, a choice and closeNativeMenu() call this and still give one report.
  if (!s.opened || s.closedNotified) return;
  s.closedNotified = true;
  auto onClosed = s.onClosed;  // the callback may drop the session
  if (onClosed) onClosed();
}

void onItemActivated(GtkMenuItem*, gpointer data) {
  auto* click = static_cast<ItemClick*>(data);
  auto s = click->session.lock();
  // rootClosed is not tested: the deactivate may come before the activate, and the choice still
  // counts.
  if (!s || s->disposed || s->closing || s->selectionDone) return;
  s->selectionDone = true;
  // Dismissed first, then the action, whatever order GTK deactivates and activates in.
  notifyClosed(*s);
  // Read after notifyClosed(): a region destroyed by its own onDismissed has cleared onSelected,
  // and nothing runs.
  auto onSelected = s->onSelected;
  const ContextMenuItem item = click->item;
  if (onSelected) onSelected(item);
}

void onRootShown(GtkWidget* root, gpointer data) {
  auto s = static_cast<NativeMenuSession*>(data)->self.lock();
  if (!s || s->disposed) return;
  s->rootShown = true;
  // A close asked for before the menu was shown is carried out here.
  if (s->closing) gtk_menu_shell_deactivate(GTK_MENU_SHELL(root));
}

void onRootClosed(GtkMenuShell*, gpointer data) {
  auto s = static_cast<NativeMenuSession*>(data)->self.lock();
  if (!s || s->disposed) return;
  s->rootClosed = true;
  notifyClosed(*s);
  // After a plain dismissal the session is left undisposed, as the activate of the chosen item may
  // still follow. When a close was asked for, the copied shared pointer keeps the session alive
  // until the idle turn.
  if (s->closing) {
    auto* keep = new std::shared_ptr<NativeMenuSession>(s);
    g_idle_add(
        [](gpointer d) -> gboolean {
          auto* held = static_cast<std::shared_ptr<NativeMenuSession>*>(d);
          disposeNativeMenuSession(**held);
          delete held;
          return G_SOURCE_REMOVE;
        },
        keep);
  }
}

void disconnectLater(NativeMenuSession& s, GtkWidget* widget, gulong id) {
  // The widget stays valid for the check because the session gives up its references after the
  // removers have run.
  s.removers.push_back([widget, id] {
    if (g_signal_handler_is_connected(widget, id)) g_signal_handler_disconnect(widget, id);
  });
}

}  // namespace

NativeMenuLayer& nativeMenuLayer() {
  static NativeMenuLayer layer = gtkLayer();
  return layer;
}

void resetNativeMenuLayer() { nativeMenuLayer() = gtkLayer(); }

NativeMenuSession::~NativeMenuSession() {
  for (auto& remove : removers) remove();
  releaseLater(std::move(menus), std::move(nativeItems));
}

GtkWidget* buildNativeMenu(NativeMenuSession& session, const std::vector<ContextMenuItem>& items) {
  GtkWidget* menu = nativeMenuLayer().createMenu ? nativeMenuLayer().createMenu() : nullptr;
  if (!menu) throw NativeMenuError("Failed to create native menu");
  // A new widget has a floating reference; sinking it gives the session its own. It is listed at
  // once, so a throw further down still finds it for release.
  g_object_ref_sink(menu);
  session.menus.push_back(menu);
  for (const ContextMenuItem& item : items) {
    if (item.isSeparator()) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* native = nativeMenuLayer().createItem
                            ? nativeMenuLayer().createItem(item.label(), item.hasSubmenu())
                            : nullptr;
    if (!native) throw NativeMenuError("Failed to create native menu item");
    g_object_ref_sink(native);
    session.nativeItems.push_back(native);
    if (item.hasSubmenu()) {
      GtkWidget* submenu = buildNativeMenu(session, item.items);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(native), submenu);
    } else {
      auto* click = new ItemClick{session.self, item};
      const gulong id = g_signal_connect_data(
          native, "activate", G_CALLBACK(onItemActivated), click,
          [](gpointer data, GClosure*) { delete static_cast<ItemClick*>(data); }, GConnectFlags(0));
      disconnectLater(session, native, id);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), native);
    gtk_widget_show(native);
  }
  gtk_widget_show_all(menu);
  return menu;
}

void positionAndOpenNativeMenu(NativeMenuSession& session,
                               const std::vector<ContextMenuItem>& items, GtkWindow* window,
                               MenuPoint at) {
  session.root = buildNativeMenu(session, items);
  // Connected before the popup, so its show signal is seen. Both handlers get a plain session
  // pointer, hence the removers that run before the session goes.
  disconnectLater(session, session.root,
                  g_signal_connect(session.root, "show", G_CALLBACK(onRootShown), &session));
  disconnectLater(session, session.root,
                  g_signal_connect(session.root, "deactivate", G_CALLBACK(onRootClosed), &session));
  if (!gtk_widget_get_window(GTK_WIDGET(window))) {
    throw NativeMenuError("Failed to position native menu");
  }
  gtk_menu_attach_to_widget(GTK_MENU(session.root), GTK_WIDGET(window), nullptr);
  if (!nativeMenuLayer().open || !nativeMenuLayer().open(session.root, window, at)) {
    throw NativeMenuError("Failed to open native menu");
  }
  // Set last, so a throw above leaves it false and closing reports nothing.
  session.opened = true;
}

std::shared_ptr<NativeMenuSession> openNativeContextMenu(
    GtkWindow* window, const std::vector<ContextMenuItem>& items, std::function<void()> onClosed,
    std::function<void(const ContextMenuItem&)> onSelected, MenuPoint at) {
  if (!window) return nullptr;
  auto session = std::make_shared<NativeMenuSession>();
  // Set before building, because each ItemClick copies self and the signal handlers lock it.
  session->self = session;
  session->onClosed = std::move(onClosed);
  session->onSelected = std::move(onSelected);
  try {
    positionAndOpenNativeMenu(*session, items, window, at);
    return session;
  } catch (const NativeMenuError& e) {
    closeNativeMenu(*session);
    core::appLog(std::string(kLibraryName) + ": " + e.what());
    return nullptr;
  }
}

void closeNativeMenu(NativeMenuSession& session) {
  if (session.disposed || session.closing) return;
  session.closing = true;
  // A menu that did not open or has already closed has no deactivate left to wait for.
  if (!session.opened || session.rootClosed) {
    disposeNativeMenuSession(session);
  } else if (session.rootShown) {
    // Disposal follows the "deactivate" this raises.
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(session.root));
    if (session.root && gtk_widget_get_visible(session.root))
      gtk_menu_popdown(GTK_MENU(session.root));
  }
  // Covers a close with no deactivate so far; after an earlier report it does nothing.
  notifyClosed(session);
}

void disposeNativeMenuSession(NativeMenuSession& session) {
  if (session.disposed) return;
  session.disposed = true;
  for (auto& remove : session.removers) remove();
  session.removers.clear();
  releaseLater(std::move(session.menus), std::move(session.nativeItems));
  session.menus.clear();
  session.nativeItems.clear();
  session.root = nullptr;
}

}  // namespace app
