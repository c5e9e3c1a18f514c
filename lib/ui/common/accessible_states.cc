#include "ui/common/accessible_states.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <unordered_map>
#include <vector>

namespace ui {

namespace {

using StateSetFn = AtkStateSet* (*)(AtkObject*);

// Each mended class's own function, and ATK's base one, which ends every walk up the classes.
std::unordered_map<GType, StateSetFn>& originals() {
  static std::unordered_map<GType, StateSetFn> table;
  return table;
}

// The classes being answered for each object, innermost last: GTK's functions chain up
// through their parent class, which holds the mended function too, and that call must go on
// with the parent's own function instead of starting again at the object's class.
struct Level {
  AtkObject* object;
  GType type;
};
std::vector<Level>& levels() {
  static std::vector<Level> stack;
  return stack;
}

StateSetFn gLinkStates = nullptr;

// The link objects' type is private to GTK; it exists once a label with a link has made its
// accessible object.
constexpr char kLinkType[] = "GtkLabelAccessibleLinkImpl";
constexpr char kProbeMarkup[] = "<a href=\"about:blank\">.</a>";

AtkStateSet* defunctStates() {
  AtkStateSet* states = atk_state_set_new();
  atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
  return states;
}

AtkStateSet* mendedStates(AtkObject* object) {
  GType from = G_OBJECT_TYPE(object);
  if (!levels().empty() && levels().back().object == object) {
    from = g_type_parent(levels().back().type);
  }
  for (GType type = from; type != 0; type = g_type_parent(type)) {
    auto found = originals().find(type);
    if (found == originals().end()) continue;
    levels().push_back({object, type});
    AtkStateSet* states = found->second(object);
    levels().pop_back();
    return states ? states : defunctStates();
  }
  return defunctStates();
}

// A link reads its label's states; once its label dropped it or lost its widget, it is gone.
AtkStateSet* linkStates(AtkObject* link) {
  AtkObject* label = atk_object_get_parent(link);
  const bool alive = GTK_IS_ACCESSIBLE(label) && gtk_accessible_get_widget(GTK_ACCESSIBLE(label));
  return alive ? gLinkStates(link) : defunctStates();
}

// Every accessible class GTK has, so that each is made (and mended) now, not at first use.
void makeGtkClasses() {
  const GType types[] = {
      GTK_TYPE_ARROW_ACCESSIBLE,
      GTK_TYPE_BOOLEAN_CELL_ACCESSIBLE,
      GTK_TYPE_BUTTON_ACCESSIBLE,
      GTK_TYPE_CELL_ACCESSIBLE,
      GTK_TYPE_CHECK_MENU_ITEM_ACCESSIBLE,
      GTK_TYPE_COMBO_BOX_ACCESSIBLE,
      GTK_TYPE_CONTAINER_ACCESSIBLE,
      GTK_TYPE_CONTAINER_CELL_ACCESSIBLE,
      GTK_TYPE_ENTRY_ACCESSIBLE,
      GTK_TYPE_EXPANDER_ACCESSIBLE,
      GTK_TYPE_FLOW_BOX_ACCESSIBLE,
      GTK_TYPE_FLOW_BOX_CHILD_ACCESSIBLE,
      GTK_TYPE_FRAME_ACCESSIBLE,
      GTK_TYPE_ICON_VIEW_ACCESSIBLE,
      GTK_TYPE_IMAGE_ACCESSIBLE,
      GTK_TYPE_IMAGE_CELL_ACCESSIBLE,
      GTK_TYPE_LABEL_ACCESSIBLE,
      GTK_TYPE_LEVEL_BAR_ACCESSIBLE,
      GTK_TYPE_LINK_BUTTON_ACCESSIBLE,
      GTK_TYPE_LIST_BOX_ACCESSIBLE,
      GTK_TYPE_LIST_BOX_ROW_ACCESSIBLE,
      GTK_TYPE_LOCK_BUTTON_ACCESSIBLE,
      GTK_TYPE_MENU_ACCESSIBLE,
      GTK_TYPE_MENU_BUTTON_ACCESSIBLE,
      GTK_TYPE_MENU_ITEM_ACCESSIBLE,
      GTK_TYPE_MENU_SHELL_ACCESSIBLE,
      GTK_TYPE_NOTEBOOK_ACCESSIBLE,
      GTK_TYPE_NOTEBOOK_PAGE_ACCESSIBLE,
      GTK_TYPE_PANED_ACCESSIBLE,
      GTK_TYPE_POPOVER_ACCESSIBLE,
      GTK_TYPE_PROGRESS_BAR_ACCESSIBLE,
      GTK_TYPE_RADIO_BUTTON_ACCESSIBLE,
      GTK_TYPE_RADIO_MENU_ITEM_ACCESSIBLE,
      GTK_TYPE_RANGE_ACCESSIBLE,
      GTK_TYPE_RENDERER_CELL_ACCESSIBLE,
      GTK_TYPE_SCALE_ACCESSIBLE,
      GTK_TYPE_SCALE_BUTTON_ACCESSIBLE,
      GTK_TYPE_SCROLLED_WINDOW_ACCESSIBLE,
      GTK_TYPE_SPINNER_ACCESSIBLE,
      GTK_TYPE_SPIN_BUTTON_ACCESSIBLE,
      GTK_TYPE_STACK_ACCESSIBLE,
      GTK_TYPE_STATUSBAR_ACCESSIBLE,
      GTK_TYPE_SWITCH_ACCESSIBLE,
      GTK_TYPE_TEXT_CELL_ACCESSIBLE,
      GTK_TYPE_TEXT_VIEW_ACCESSIBLE,
      GTK_TYPE_TOGGLE_BUTTON_ACCESSIBLE,
      GTK_TYPE_TOPLEVEL_ACCESSIBLE,
      GTK_TYPE_TREE_VIEW_ACCESSIBLE,
      GTK_TYPE_WIDGET_ACCESSIBLE,
      GTK_TYPE_WINDOW_ACCESSIBLE,
  };
  // Class structures live as long as the process: these references are never given back.
  for (GType type : types) g_type_class_ref(type);
}

void mendSubtree(GType type) {
  if (auto* klass = static_cast<AtkObjectClass*>(g_type_class_peek(type))) {
    if (klass->ref_state_set && klass->ref_state_set != mendedStates) {
      originals()[type] = klass->ref_state_set;
      klass->ref_state_set = mendedStates;
    }
  }
  guint count = 0;
  GType* children = g_type_children(type, &count);
  for (guint i = 0; i < count; ++i) mendSubtree(children[i]);
  g_free(children);
}

void mendLinks() {
  if (!g_type_from_name(kLinkType)) {
    GtkWidget* probe = gtk_label_new(nullptr);
    g_object_ref_sink(probe);
    gtk_label_set_markup(GTK_LABEL(probe), kProbeMarkup);
    gtk_widget_get_accessible(probe);
    gtk_widget_destroy(probe);
    g_object_unref(probe);
  }
  const GType type = g_type_from_name(kLinkType);
  if (!type || !g_type_is_a(type, ATK_TYPE_OBJECT)) return;
  auto* klass = ATK_OBJECT_CLASS(g_type_class_ref(type));
  gLinkStates = klass->ref_state_set;
  klass->ref_state_set = linkStates;
}

}  // namespace

void mendAccessibleStates() {
  if (!originals().empty()) return;
  auto* base = ATK_OBJECT_CLASS(g_type_class_ref(ATK_TYPE_OBJECT));
  originals()[ATK_TYPE_OBJECT] = base->ref_state_set;
  makeGtkClasses();
  mendSubtree(GTK_TYPE_ACCESSIBLE);
  mendLinks();
}

}  // namespace ui
