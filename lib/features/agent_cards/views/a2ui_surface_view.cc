/*
 * Turns the component definitions of one surface into GTK widgets and keeps them in step with the
 * surface's data model. showDefinition walks the tree from the root through reconcile, which keeps
 * a Node that still fits and builds a fresh one otherwise; applyProps then fills the widget and
 * listens to the data paths it read. A data change goes straight to the listening nodes, without a
 * new definition. User input runs through writeBack into the model and comes back through
 * refreshInput. Nodes own the listeners and GTK parents own the widgets, so the widget of a
 * dropped node has to be discarded separately.
 */
#include "features/agent_cards/views/a2ui_surface_view.h"

#include <glibmm/datetime.h>
#include <gtkmm/button.h>
#include <gtkmm/calendar.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scale.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "features/agent_cards/a2ui/a2ui_log.h"
#include "features/agent_cards/a2ui/functions.h"
#include "features/agent_cards/views/a2ui_image.h"
#include "features/agent_cards/views/a2ui_media.h"
#include "features/agent_cards/views/app_item_view.h"
#include "ui/common/discard.h"
#include "ui/lists/lazy_list.h"

namespace agent_cards {

namespace {

constexpr int kA2uiRowSpacing = 8;
constexpr int kA2uiColumnSpacing = 8;
constexpr int kA2uiListSpacing = 4;
// A windowed list scrolls inside the card beyond this height (a chat pane shows it whole).
constexpr int kA2uiWindowedListMaxHeight = 420;
// Counted for entries of a windowed list not yet measured.
constexpr int kA2uiWindowedRowEstimate = 40;
constexpr int kA2uiIconSize = 20;
constexpr int kA2uiInputSpacing = 4;
constexpr int kA2uiLongTextHeight = 80;
// Upper end of a Slider whose definition gives no numeric "max".
constexpr double kA2uiSliderDefaultMax = 100;

// Both build and applyProps use this list to hand a node to the input code. buildInput's last
// branch takes whatever it does not test for as a DateTimeInput, so a type added here also needs a
// branch of its own there.
bool a2uiIsInput(const std::string& type) {
  return type == "Button" || type == "TextField" || type == "CheckBox" ||
         type == "ChoicePicker" || type == "Slider" || type == "DateTimeInput";
}

// A child leaves whatever holds it (a Modal's content sits in its popover).
void a2uiDiscard(Gtk::Widget& w) {
  if (auto* parent = dynamic_cast<Gtk::Container*>(w.get_parent())) ui::discardChild(*parent, w);
}

// Searches depth first, the root itself included, and returns the first button met. Toggle, check
// and radio buttons derive from Gtk::Button and count too. Null when the tree has none, which
// leaves a Modal without a trigger.
Gtk::Button* a2uiFirstButton(Gtk::Widget& root) {
  if (auto* b = dynamic_cast<Gtk::Button*>(&root)) return b;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (auto* b = a2uiFirstButton(*child)) return b;
    }
  }
  return nullptr;
}

// Dumps the value as JSON, so a missing property (empty text) differs from an empty string (two
// quotes), and a bound object can be compared like a literal.
std::string a2uiShapeOfProp(const nlohmann::json& def, const char* key) {
  auto it = def.find(key);
  return it == def.end() ? std::string() : it->dump();
}

// A vertical template List is windowed; any other List is a plain box.
bool a2uiWindowedList(const std::string& type, const nlohmann::json& def) {
  if (type != "List" || !a2ui::hasTemplateChildren(def)) return false;
  auto direction = def.find("direction");
  return direction == def.end() || *direction != "horizontal";
}

// Sums up the properties that decide which controls build creates. reconcile compares the result
// with the shape stored in the node, and a difference forces a new widget, since applyProps cannot
// swap an Entry for a TextView. What refreshInput can apply in place, such as a Slider's range,
// stays out of it.
std::string a2uiShapeOf(const std::string& type, const nlohmann::json& def) {
  if (type == "TextField") return a2uiShapeOfProp(def, "variant");
  if (type == "List") return a2uiWindowedList(type, def) ? "window" : "box";
  if (type == "ChoicePicker") {
    return a2uiShapeOfProp(def, "displayStyle") + "|" + a2uiShapeOfProp(def, "filterable");
  }
  return "";
}

// A DateTimeInput's ISO 8601 text: "YYYY-MM-DD", "HH:MM[:SS]" or both joined by "T"
// (seconds, fractions and a zone after the minutes are allowed and not compared).
struct A2uiDateTime {
  // At least one of the two parts is set in a value that a2uiParseDateTime returns.
  std::optional<std::array<int, 3>> date;  // year, month, day
  std::optional<std::array<int, 2>> time;  // hour, minute
};

// Reads exactly count decimal digits from position at; signs and spaces fail. After a failure out
// may hold a partial number, so it counts only when the result is true.
bool a2uiDigits(const std::string& s, std::size_t at, std::size_t count, int& out) {
  if (at + count > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Reads HH:MM at the given position and ignores what follows the minutes: in "2024-05-03T09:07:30"
// position 11 gives {9, 7}. The length test stands before the look at the colon, so a short text
// such as "09" gives none instead of a read past its end.
std::optional<std::array<int, 2>> a2uiParseTime(const std::string& s, std::size_t at) {
  int h = 0, m = 0;
  if (!a2uiDigits(s, at, 2, h) || at + 2 >= s.size() || s[at + 2] != ':' ||
      !a2uiDigits(s, at + 3, 2, m) || h > 23 || m > 59) {
    return std::nullopt;
  }
  return std::array<int, 2>{h, m};
}

// Dashes at positions 4 and 7 mark a date; other text is tried as a bare time. A date may stand
// alone or be followed by "T" or a space and a valid time. A bad time fails the whole value
// instead of leaving the date.
std::optional<A2uiDateTime> a2uiParseDateTime(const std::string& s) {
  A2uiDateTime out;
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
    int y = 0, mo = 0, d = 0;
    if (!a2uiDigits(s, 0, 4, y) || !a2uiDigits(s, 5, 2, mo) || !a2uiDigits(s, 8, 2, d)) {
      return std::nullopt;
    }
    // Year and month are tested first because g_date_get_days_in_month needs valid ones. The day
    // is held against the real length of the month: 2024-02-29 passes, 2023-02-29 gives none.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 ||
        d > g_date_get_days_in_month(static_cast<GDateMonth>(mo), static_cast<GDateYear>(y))) {
      return std::nullopt;
    }
    out.date = std::array<int, 3>{y, mo, d};
    if (s.size() == 10) return out;
    if (s[10] != 'T' && s[10] != ' ') return std::nullopt;
    out.time = a2uiParseTime(s, 11);
    return out.time ? std::optional<A2uiDateTime>(out) : std::nullopt;
  }
  out.time = a2uiParseTime(s, 0);
  if (!out.time) return std::nullopt;
  return out;
}

// -1, 0 or 1 over the parts both values have.
int a2uiCompareDateTime(const A2uiDateTime& a, const A2uiDateTime& b) {
  // std::array compares element by element, so the year decides before the month and the month
  // before the day. Differing dates settle the result without the times. A part missing on one
  // side is skipped: "09:00" against "2024-05-01" gives 0, which the range test takes as within
  // the limit.
  if (a.date && b.date && *a.date != *b.date) return *a.date < *b.date ? -1 : 1;
  if (a.time && b.time && *a.time != *b.time) return *a.time < *b.time ? -1 : 1;
  return 0;
}

std::string a2uiTwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Writes a form that a2uiParseDateTime reads, with "T" between the parts when both are set: {2024,
// 5, 3} and {9, 7} give "2024-05-03T09:07".
std::string a2uiFormatDateTime(const A2uiDateTime& v) {
  std::string out;
  if (v.date) {
    const auto& [y, mo, d] = *v.date;
    out = std::to_string(y) + "-" + a2uiTwoDigits(mo) + "-" + a2uiTwoDigits(d);
  }
  if (v.time) {
    if (!out.empty()) out += "T";
    out += a2uiTwoDigits((*v.time)[0]) + ":" + a2uiTwoDigits((*v.time)[1]);
  }
  return out;
}

std::string a2uiLower(std::string s) {
  // The cast keeps bytes above 127, as in UTF-8 text, out of the negative range that std::tolower
  // must not be given.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Icon names of the basic catalog drawn with the icon theme's symbolic icons.
const std::map<std::string, std::string>& a2uiIconNames() {
  static const std::map<std::string, std::string> names{
      {"accountCircle", "avatar-default-symbolic"},
      {"add", "list-add-symbolic"},
      {"arrowBack", "go-previous-symbolic"},
      {"arrowForward", "go-next-symbolic"},
      {"attachFile", "mail-attachment-symbolic"},
      {"calendarToday", "x-office-calendar-symbolic"},
      {"call", "call-start-symbolic"},
      {"camera", "camera-photo-symbolic"},
      {"check", "object-select-symbolic"},
      {"close", "window-close-symbolic"},
      {"delete", "user-trash-symbolic"},
      {"download", "folder-download-symbolic"},
      {"edit", "document-edit-symbolic"},
      {"error", "dialog-error-symbolic"},
      {"favorite", "emblem-favorite-symbolic"},
      {"folder", "folder-symbolic"},
      {"help", "help-about-symbolic"},
      {"home", "go-home-symbolic"},
      {"info", "dialog-information-symbolic"},
      {"locationOn", "mark-location-symbolic"},
      {"lock", "changes-prevent-symbolic"},
      {"mail", "mail-unread-symbolic"},
      {"menu", "open-menu-symbolic"},
      {"moreVert", "view-more-symbolic"},
      {"notifications", "preferences-system-notifications-symbolic"},
      {"person", "avatar-default-symbolic"},
      {"phone", "phone-symbolic"},
      {"refresh", "view-refresh-symbolic"},
      {"search", "system-search-symbolic"},
      {"send", "mail-send-symbolic"},
      {"settings", "emblem-system-symbolic"},
      {"share", "emblem-shared-symbolic"},
      {"star", "starred-symbolic"},
      {"starHalf", "semi-starred-symbolic"},
      {"starOff", "non-starred-symbolic"},
      {"upload", "document-send-symbolic"},
      {"warning", "dialog-warning-symbolic"},
  };
  return names;
}

// Unknown and missing variants fall back to the body class. applyProps walks the seven names to
// clear the old class, so a variant added to this map must be added to that list as well.
const char* a2uiTextClass(const std::string& variant) {
  static const std::map<std::string, const char*> classes{
      {"h1", "a2ui-text-h1"}, {"h2", "a2ui-text-h2"}, {"h3", "a2ui-text-h3"},
      {"h4", "a2ui-text-h4"}, {"h5", "a2ui-text-h5"}, {"caption", "a2ui-text-caption"},
      {"body", "a2ui-text-body"}};
  auto it = classes.find(variant);
  return it == classes.end() ? "a2ui-text-body" : it->second;
}

// Serves both justify and align. The fallback comes from the caller because the defaults differ:
// start across a Row, fill across a Column or List.
Gtk::Align a2uiAlignOf(const std::string& value, Gtk::Align fallback) {
  if (value == "start") return Gtk::ALIGN_START;
  if (value == "center") return Gtk::ALIGN_CENTER;
  if (value == "end") return Gtk::ALIGN_END;
  if (value == "stretch") return Gtk::ALIGN_FILL;
  return fallback;
}

// A property of another type, such as a bound object, reads as empty text, so properties fetched
// this way work as literals only.
std::string a2uiStringProp(const nlohmann::json& def, const char* key) {
  auto it = def.find(key);
  return it != def.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// One component instance on screen: its definition, its widget and the listeners that keep the
// widget current. Nodes sit behind unique_ptr and keep their address for life, which the callbacks
// rely on as they capture a raw Node pointer. Bindings and signals belong to the node, so those
// callbacks end with it.
struct A2uiSurfaceView::Node {
  std::string componentId;
  // The data context the component's values are evaluated in, empty at the root. Together with
  // componentId it identifies the node among its siblings.
  std::string context;
  std::string type;
  std::string shape;  // what decides an input's controls
  nlohmann::json def;
  Gtk::Widget* widget = nullptr;  // managed; its parent owns it
  // Null for types without children. A windowed List has rows instead, and reconcile chooses its
  // way by which of the two is set.
  Gtk::Box* childBox = nullptr;   // where a container's children go
  std::vector<std::unique_ptr<Node>> children;
  std::vector<core::Subscription> bindings;
  // Kept apart from bindings because refreshInput clears those when its read paths change, and the
  // template listener of a Button has to survive that.
  core::Subscription templateBinding;
  std::unique_ptr<TemplateRows> rows;  // a windowed List's entries
  std::vector<std::string> ancestors;  // ids above it, itself excluded
  // Points at the view's budget_, which build raises and the destructor lowers, so that budget_
  // follows the number of live nodes.
  int* count = nullptr;
  // Inputs: their parts, the paths they read, and what the user set on a literal value.
  Gtk::Widget* input = nullptr;
  Gtk::Label* label = nullptr;
  Gtk::Label* error = nullptr;
  Gtk::Entry* filter = nullptr;
  Gtk::Container* optionsBox = nullptr;
  std::vector<std::pair<std::string, Gtk::ToggleButton*>> options;
  // Fingerprint of the options the buttons were last built from; refreshInput rebuilds them when
  // it changes.
  std::string optionsKey;
  // Invisible radio of an exclusive ChoicePicker without chips, active while no option is chosen.
  Gtk::ToggleButton* noneChoice = nullptr;
  // Tabs: the header row and the chosen tab; Modal: the popover and its trigger's button.
  Gtk::Box* tabRow = nullptr;
  std::size_t tabIndex = 0;
  Gtk::Popover* popover = nullptr;
  Gtk::Box* popoverBox = nullptr;
  Gtk::Button* triggerButton = nullptr;
  // Click connection from triggerButton to the popover, replaced when the trigger's button
  // changes.
  sigc::connection triggerSignal;  // the hidden radio that stands for no choice
  // Sorted and free of duplicates: the paths an input's current bindings listen to.
  std::vector<std::string> reads;
  // Null until the user changes an input whose value is not bound to a path.
  nlohmann::json localValue;
  std::vector<sigc::connection> signals;
  // True while refreshInput writes into the controls, so that their change signals are not taken
  // for user input.
  bool syncing = false;

  ~Node();
  std::pair<std::string, std::string> key() const { return {componentId, context}; }
};

// The entries of a windowed List: the list asks for the rows in view, each built as the
// template's component in its entry's data context and dropped when it leaves the range.
struct A2uiSurfaceView::TemplateRows : ui::LazyListModel {
  // What a row widget shows now. The node is null when its component could not be built.
  struct Held {
    int index = -1;
    std::unique_ptr<Node> node;
  };

  TemplateRows(A2uiSurfaceView& view, std::vector<std::string> ancestors)
      : view(view), ancestors(std::move(ancestors)) {}
  ~TemplateRows() override {
    // Bindings go before the widgets they point at; the rows go with the list.
    bound.clear();
  }

  int rowCount() const override { return static_cast<int>(refs.size()); }
  // Makes an empty shell. bindRow puts the component in, so one row widget can serve different
  // entries over time.
  Gtk::Widget* createRow(int) override {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    row->get_style_context()->add_class("a2ui-list-entry");
    return row;
  }
  // Fills a row for the entry at index. A node left from an earlier binding goes first, and the
  // new one is built from nothing, since the row may come back for another entry. Bound rows count
  // against the surface's node budget; past the budget or past the end of refs the row stays
  // empty.
  void bindRow(Gtk::Widget& row, int index) override {
    Held& held = bound[&row];
    if (held.node && held.node->widget) a2uiDiscard(*held.node->widget);
    held.node.reset();
    held.index = index;
    if (!view.definition_ || index >= rowCount()) return;
    held.node = view.reconcile(nullptr, refs[index], ancestors);
    place(static_cast<Gtk::Box&>(row), held.node.get());
  }
  // Frees the entry's node once the row leaves the range, and with it the listeners and its share
  // of the node budget. An edit held in the node's localValue goes too, while one written to the
  // model is there again when the entry comes back.
  void unbindRow(Gtk::Widget& row) override {
    auto it = bound.find(&row);
    if (it == bound.end()) return;
    std::unique_ptr<Node> node = std::move(it->second.node);
    bound.erase(it);
    if (node && node->widget) a2uiDiscard(*node->widget);
  }
  std::string rowKey(int index) const override { return refs[index].dataContext; }

  // Does nothing for a widget that already has a parent, so refresh can call it for kept and
  // replaced nodes alike.
  void place(Gtk::Box& box, Node* node) {
    if (!node || !node->widget || node->widget->get_parent()) return;
    box.pack_start(*node->widget, Gtk::PACK_SHRINK);
    node->widget->set_halign(a2uiAlignOf(align, Gtk::ALIGN_FILL));
    node->widget->show();
  }

  // The entries again after a data or definition change. When the entries in view stay
  // what they were, their nodes are reconciled in place (their bindings follow their own
  // data) and new entries at the end are added; else the list starts over.
  void refresh(const nlohmann::json& def, const a2ui::DataModel& model,
               const std::string& context) {
    align = a2uiStringProp(def, "align");
    std::vector<a2ui::ChildRef> next =
        a2ui::childrenOf(def, model, context, a2ui::kMaxWindowedTemplateItems).refs;
    const std::size_t before = refs.size();
    // The length test comes first, as std::equal reads as many new entries as there were old ones.
    // From three entries to five with the first three the same, the list is kept and gets
    // inserted(3, 2); from three to two it starts over.
    const bool kept =
        next.size() >= before &&
        std::equal(refs.begin(), refs.end(), next.begin(), [](const auto& a, const auto& b) {
          return a.componentId == b.componentId && a.dataContext == b.dataContext;
        });
    // Replaced before the list is told, because rowCount, rowKey and bindRow answer the list from
    // refs.
    refs = std::move(next);
    // Null until build has made the list widget.
    if (!list) return;
    // Entries where there were none start at the top (the list keeps rows inserted at its
    // start out of sight).
    if (!kept || before == 0) {
      list->reset();
      return;
    }
    for (auto& [row, held] : bound) {
      if (!held.node || held.index < 0 || held.index >= rowCount()) continue;
      // Remembered because reconcile may replace or drop the node; the old widget is still in the
      // row then and would stay beside the new one.
      Gtk::Widget* shown = held.node->widget;
      held.node = view.reconcile(std::move(held.node), refs[held.index], ancestors);
      if (shown && (!held.node || held.node->widget != shown)) a2uiDiscard(*shown);
      place(static_cast<Gtk::Box&>(*row), held.node.get());
    }
    if (refs.size() > before) {
      list->inserted(static_cast<int>(before), static_cast<int>(refs.size() - before));
    }
  }

  A2uiSurfaceView& view;
  std::vector<std::string> ancestors;  // the List's, and the List
  std::string align;                   // the List's "align"
  std::vector<a2ui::ChildRef> refs;
  std::map<Gtk::Widget*, Held> bound;  // by row widget
  ui::LazyList* list = nullptr;        // managed by its scrolled window
};

// Disconnects by hand because a widget can outlive its node: reconcile drops a replaced node while
// its widget still sits in the parent, and a signal from it would reach a freed Node. Resetting
// rows frees the nodes of the bound rows, which lower the same count.
A2uiSurfaceView::Node::~Node() {
  triggerSignal.disconnect();
  for (auto& c : signals) c.disconnect();
  rows.reset();
  if (count) --*count;
}

// The view stays empty until showDefinition is called.
A2uiSurfaceView::A2uiSurfaceView(a2ui::SurfaceController& controller, std::string surfaceId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), controller_(controller),
      surfaceId_(std::move(surfaceId)) {
  get_style_context()->add_class("a2ui-surface");
}

A2uiSurfaceView::~A2uiSurfaceView() {
  // Bindings go before the widgets they point at.
  root_.reset();
}

// Takes the widget out while root_ still names it, then frees the nodes.
void A2uiSurfaceView::clear() {
  if (!root_) return;
  if (root_->widget) ui::discardChild(*this, *root_->widget);
  root_.reset();
}

// Brings the view to a definition; a null one, or a surface without a data model, empties it.
// definition_ is stored first because reconcile and the windowed lists read it while they build.
// On a later call the nodes that still fit are kept, so what the user typed into them survives.
void A2uiSurfaceView::showDefinition(const a2ui::DefinitionRef& definition) {
  definition_ = definition;
  if (!definition_ || !controller_.dataModel(surfaceId_)) {
    clear();
    return;
  }
  std::vector<std::string> ancestors;
  // Taken before root_ is moved into reconcile; afterwards the old node may be gone and its widget
  // could not be found through it.
  Gtk::Widget* before = root_ ? root_->widget : nullptr;
  auto next = reconcile(std::move(root_), {a2ui::kRootComponentId, ""}, ancestors);
  // Three outcomes: the same widget stays in place, another one replaces it, or the root cannot be
  // built and the view ends up empty.
  if (next && next->widget != before) {
    if (before) ui::discardChild(*this, *before);
    pack_start(*next->widget, Gtk::PACK_SHRINK);
    next->widget->show();
  } else if (!next && before) {
    ui::discardChild(*this, *before);
  }
  root_ = std::move(next);
}

// Returns a node for ref: the old one where component id, data context, type and shape are the
// same, otherwise a new one. Null means nothing is drawn, for an unknown id, a type outside the
// catalog, nesting too deep, a cycle or a spent budget. The old widget is left in its parent, so a
// caller that gets a different node or none must discard it. ancestors is pushed and popped around
// the children and comes back unchanged.
std::unique_ptr<A2uiSurfaceView::Node> A2uiSurfaceView::reconcile(
    std::unique_ptr<Node> old, const a2ui::ChildRef& ref, std::vector<std::string>& ancestors) {
  const auto& components = *definition_->components;
  auto found = components.find(ref.componentId);
  if (found == components.end()) return nullptr;
  if (ancestors.size() >= kMaxSurfaceDepth) {
    a2ui::log(a2ui::LogLevel::warning, "component " + ref.componentId + " nests too deep");
    return nullptr;
  }
  // Compares with the ids on the way down, not with the whole tree: A holding B holding A stops at
  // the second A, while one component named in two branches is drawn in both.
  if (std::find(ancestors.begin(), ancestors.end(), ref.componentId) != ancestors.end()) {
    a2ui::log(a2ui::LogLevel::warning, "component " + ref.componentId + " contains itself");
    return nullptr;
  }
  const nlohmann::json& def = found->second;
  const std::string type = a2uiStringProp(def, "component");
  if (!definition_->catalogComponents || !definition_->catalogComponents->count(type)) {
    return nullptr;
  }
  std::unique_ptr<Node> node;
  if (old && old->componentId == ref.componentId && old->context == ref.dataContext &&
      old->type == type && old->shape == a2uiShapeOf(type, def)) {
    node = std::move(old);
    node->ancestors = ancestors;
    // Unchanged properties keep their listeners and what the controls show. The children are still
    // visited below, since a child's definition can change while that of its parent stays the
    // same.
    if (node->def != def) {
      node->def = def;
      applyProps(*node);
    }
  } else {
    // Reused nodes do not come through this test, so a surface at its limit can still be updated.
    if (budget_ >= kMaxSurfaceNodes) return nullptr;
    node = build(type, ref, ancestors);
    node->ancestors = ancestors;
    node->def = def;
    applyProps(*node);
  }
  if (node->childBox) {
    ancestors.push_back(ref.componentId);
    reconcileChildren(*node, ancestors);
    ancestors.pop_back();
  } else if (node->rows) {
    // A reused list may sit under other ancestors now or have a changed definition, so both are
    // handed on here, and not only when the template's data changes.
    node->rows->ancestors = ancestors;
    node->rows->ancestors.push_back(ref.componentId);
    if (a2ui::DataModel* model = controller_.dataModel(surfaceId_)) {
      node->rows->refresh(node->def, *model, node->context);
    }
  }
  return node;
}

// Creates the node with its empty widget and the parts that depend on its shape; applyProps and
// reconcileChildren fill it afterwards. The new widget has no parent yet, which is how
// reconcileChildren and place know that it must be packed. The branches are tried in order, and a
// catalog type without a branch of its own ends as a vertical box.
std::unique_ptr<A2uiSurfaceView::Node> A2uiSurfaceView::build(
    const std::string& type, const a2ui::ChildRef& ref, const std::vector<std::string>& ancestors) {
  auto node = std::make_unique<Node>();
  node->componentId = ref.componentId;
  node->context = ref.dataContext;
  node->type = type;
  // Inputs choose their controls by their properties.
  node->def = definition_->components->at(ref.componentId);
  node->shape = a2uiShapeOf(type, node->def);
  node->count = &budget_;
  ++budget_;
  ++built_;
  if (type == "Text") {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_xalign(0);
    label->set_selectable(true);
    label->get_style_context()->add_class("a2ui-text");
    node->widget = label;
  } else if (type == "Icon") {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_pixel_size(kA2uiIconSize);
    image->get_style_context()->add_class("a2ui-icon");
    node->widget = image;
  } else if (type == "Divider") {
    auto* sep = Gtk::make_managed<Gtk::Separator>();
    sep->get_style_context()->add_class("a2ui-divider");
    node->widget = sep;
  } else if (type == "Card") {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->get_style_context()->add_class("a2ui-card");
    node->widget = node->childBox = box;
  } else if (type == "Row") {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kA2uiRowSpacing);
    box->get_style_context()->add_class("a2ui-row");
    node->widget = node->childBox = box;
  } else if (type == "List" && node->shape == "window") {
    std::vector<std::string> above = ancestors;
    above.push_back(ref.componentId);
    node->rows = std::make_unique<TemplateRows>(*this, std::move(above));
    ui::LazyList::Options options;
    options.estimatedRowHeight = kA2uiWindowedRowEstimate;
    options.requestRowsHeight = true;  // short lists take their own height
    auto* list = Gtk::make_managed<ui::LazyList>(*node->rows, options);
    // refresh returns early without the list, so this has to be set before reconcile calls it for
    // the first time.
    node->rows->list = list;
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // The width follows the card and the height scrolls. With the natural height propagated, a
    // list 200 pixels high takes 200, while one of 900 stops at kA2uiWindowedListMaxHeight (420)
    // and scrolls.
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_propagate_natural_height(true);
    scroller->set_max_content_height(kA2uiWindowedListMaxHeight);
    scroller->get_style_context()->add_class("a2ui-list");
    scroller->add(*list);
    list->show();
    node->widget = scroller;
  } else if (type == "List") {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kA2uiListSpacing);
    box->get_style_context()->add_class("a2ui-list");
    node->widget = node->childBox = box;
  } else if (type == "Image") {
    node->widget = Gtk::make_managed<A2uiImage>();
  } else if (AppItemView* app = makeAppItemView(type)) {
    // Reached when makeAppItemView returned a view for the type; null moves on to the branches
    // below. applyProps recognises such a widget by its class.
    node->widget = app;
  } else if (type == "Tabs") {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kA2uiInputSpacing);
    box->get_style_context()->add_class("a2ui-tabs");
    node->tabRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    node->tabRow->get_style_context()->add_class("linked");
    box->pack_start(*node->tabRow, Gtk::PACK_SHRINK);
    // A box of its own, apart from the header row, because reconcileChildren numbers the children
    // of childBox from 0 when it orders them.
    node->childBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->pack_start(*node->childBox, Gtk::PACK_SHRINK);
    box->show_all();
    node->widget = box;
  } else if (type == "Modal") {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->get_style_context()->add_class("a2ui-modal");
    node->childBox = box;
    node->widget = box;
    // Attached to the Modal's box, which holds the first child; reconcileChildren puts the others
    // into popoverBox. The inner box is shown here because opening a popover does not show its
    // content.
    node->popover = Gtk::make_managed<Gtk::Popover>(*box);
    node->popover->set_modal(true);
    node->popoverBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    node->popoverBox->set_border_width(12);
    node->popover->add(*node->popoverBox);
    node->popoverBox->show();
  } else if (type == "Video" || type == "AudioPlayer") {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->get_style_context()->add_class(type == "Video" ? "a2ui-video" : "a2ui-audio");
    node->widget = box;
  } else if (a2uiIsInput(type)) {
    buildInput(*node);
  } else {  // Column
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kA2uiColumnSpacing);
    box->get_style_context()->add_class("a2ui-column");
    node->widget = node->childBox = box;
  }
  node->widget->set_data("a2ui-component", const_cast<char*>("1"));
  return node;
}

// Writes the node's definition into its widget and listens to the data paths read on the way. It
// runs for a new node and after a definition change. Dropping the old listeners first keeps
// repeated runs from piling up several on one path.
void A2uiSurfaceView::applyProps(Node& node) {
  node.bindings.clear();
  a2ui::DataModel* model = controller_.dataModel(surfaceId_);
  if (!model) return;
  const nlohmann::json& def = node.def;
  Node* target = &node;
  if (auto* app = dynamic_cast<AppItemView*>(node.widget)) {
    app->setProperties(def);  // read as they are, without bindings
    return;
  }
  if (node.type == "Text") {
    a2ui::ReadPaths reads;
    auto* label = static_cast<Gtk::Label*>(node.widget);
    // One function serves the first fill and the later updates. The first call collects the paths
    // it reads; the listeners pass null, since what they listen to is settled until the next
    // applyProps.
    auto textOf = [](const Node& n, a2ui::DataModel& m, a2ui::ReadPaths* r) {
      auto it = n.def.find("text");
      return it == n.def.end() ? std::string()
                               : a2ui::displayText(a2ui::evaluateValue(*it, m, n.context, r));
    };
    label->set_text(textOf(node, *model, &reads));
    auto ctx = label->get_style_context();
    // The variant may have changed, so the classes of the other variants go before the new one is
    // added.
    for (const char* v : {"h1", "h2", "h3", "h4", "h5", "caption", "body"}) {
      ctx->remove_class(a2uiTextClass(v));
    }
    ctx->add_class(a2uiTextClass(a2uiStringProp(def, "variant")));
    // A text that reads one path twice gets one listener, and so one update per change.
    std::sort(reads.begin(), reads.end());
    reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
    for (const auto& bound : reads) {
      node.bindings.push_back(model->listen(bound, [this, target, model, textOf] {
        ++boundUpdates_;
        static_cast<Gtk::Label*>(target->widget)->set_text(textOf(*target, *model, nullptr));
      }));
    }
  } else if (node.type == "Icon") {
    std::string bound;
    auto setIcon = [](Gtk::Image* image, const std::string& name) {
      // A name outside the map shows the information icon rather than an empty space. The pixel
      // size overrides the GTK icon size given here.
      auto it = a2uiIconNames().find(name);
      image->set_from_icon_name(
          it == a2uiIconNames().end() ? "dialog-information-symbolic" : it->second,
          Gtk::ICON_SIZE_BUTTON);
      image->set_pixel_size(kA2uiIconSize);
    };
    setIcon(static_cast<Gtk::Image*>(node.widget),
            a2ui::resolveText(def, "name", *model, node.context, &bound));
    if (!bound.empty()) {
      node.bindings.push_back(model->listen(bound, [this, target, model, setIcon] {
        ++boundUpdates_;
        setIcon(static_cast<Gtk::Image*>(target->widget),
                a2ui::resolveText(target->def, "name", *model, target->context));
      }));
    }
  } else if (node.type == "Divider") {
    auto* sep = static_cast<Gtk::Separator*>(node.widget);
    sep->set_orientation(a2uiStringProp(def, "axis") == "vertical" ? Gtk::ORIENTATION_VERTICAL
                                                                    : Gtk::ORIENTATION_HORIZONTAL);
  } else if (node.type == "Row" || node.type == "Column") {
    const bool row = node.type == "Row";
    const std::string justify = a2uiStringProp(def, "justify");
    // The four spread values are treated alike: the box fills the main axis and gives its children
    // equal cells. Other values keep the children's own sizes and place the group, at the start
    // when justify is missing; "center" in a Row sets the box's halign to center.
    const bool spread = justify == "spaceBetween" || justify == "spaceAround" ||
                        justify == "spaceEvenly" || justify == "stretch";
    node.childBox->set_homogeneous(spread);
    const Gtk::Align main = spread ? Gtk::ALIGN_FILL : a2uiAlignOf(justify, Gtk::ALIGN_START);
    if (row) {
      node.childBox->set_halign(main);
    } else {
      node.childBox->set_valign(main);
    }
  } else if (node.type == "List" && node.childBox) {
    node.childBox->set_orientation(a2uiStringProp(def, "direction") == "horizontal"
                                       ? Gtk::ORIENTATION_HORIZONTAL
                                       : Gtk::ORIENTATION_VERTICAL);
  } else if (node.type == "Tabs") {
    // The headers are built anew in a fresh radio group, so one tab is active at a time.
    ui::discardChildren(*node.tabRow);
    a2ui::ReadPaths reads;
    std::size_t index = 0;
    if (auto tabs = def.find("tabs"); tabs != def.end() && tabs->is_array()) {
      Gtk::RadioButton::Group group;
      for (const auto& tab : *tabs) {
        if (!tab.is_object() || !tab.contains("child")) continue;
        auto title = tab.find("title");
        const std::string text = title == tab.end() ? std::string()
                                                    : a2ui::displayText(a2ui::evaluateValue(
                                                          *title, *model, node.context, &reads));
        auto* button = Gtk::make_managed<Gtk::RadioButton>(group, text);
        button->set_mode(false);  // drawn as a tab button
        button->get_style_context()->add_class("a2ui-tab");
        // Set before the handler is connected, so that building the row does not count as a
        // choice.
        button->set_active(index == node.tabIndex);
        const std::size_t mine = index++;
        node.signals.push_back(button->signal_toggled().connect([this, target, button, mine] {
          // Switching tabs toggles two radios, the one left and the one chosen; the one left
          // returns here.
          if (!button->get_active()) return;
          target->tabIndex = mine;
          showChosenTab(*target);
        }));
        node.tabRow->pack_start(*button, Gtk::PACK_SHRINK);
        button->show();
      }
    }
    std::sort(reads.begin(), reads.end());
    reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
    for (const auto& bound : reads) {
      node.bindings.push_back(model->listen(bound, [this, target] {
        ++boundUpdates_;
        applyProps(*target);
        showChosenTab(*target);
      }));
    }
  } else if (node.type == "Video" || node.type == "AudioPlayer") {
    a2ui::ReadPaths reads;
    // Builds the content anew from url and description, both of which may be bound. A change to
    // either one therefore brings a new player widget.
    auto refreshMedia = [](Node& n, a2ui::DataModel& m, a2ui::ReadPaths* r) {
      auto* box = static_cast<Gtk::Box*>(n.widget);
      CardMedia media;
      media.audio = n.type == "AudioPlayer";
      if (auto it = n.def.find("url"); it != n.def.end()) {
        media.url = a2ui::displayText(a2ui::evaluateValue(*it, m, n.context, r));
      }
      if (auto it = n.def.find("description"); it != n.def.end()) {
        media.description = a2ui::displayText(a2ui::evaluateValue(*it, m, n.context, r));
      }
      ui::discardChildren(*box);
      Gtk::Widget* player = nullptr;
      // The address is tested before the builder sees it, and an empty slot is passed over because
      // calling an empty std::function throws. A null from the builder also ends in the box below.
      if (cardMediaUrlAllowed(media.url) && cardMediaSlot()) player = cardMediaSlot()(media);
      if (!player) {
        // The item's box: what it would play, without playing it.
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        row->get_style_context()->add_class("a2ui-media-box");
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(media.audio ? "audio-x-generic-symbolic" : "video-x-generic-symbolic",
                                 Gtk::ICON_SIZE_DND);
        row->pack_start(*icon, Gtk::PACK_SHRINK);
        auto* text = Gtk::make_managed<Gtk::Label>(
            !media.description.empty() ? media.description
            : !cardMediaUrlAllowed(media.url) ? std::string("不支持的媒体地址")
            : media.audio                     ? std::string("音频")
                                              : std::string("视频"));
        text->set_xalign(0);
        text->set_line_wrap(true);
        row->pack_start(*text, Gtk::PACK_SHRINK);
        player = row;
      }
      box->pack_start(*player, Gtk::PACK_SHRINK);
      box->show_all();
    };
    refreshMedia(node, *model, &reads);
    std::sort(reads.begin(), reads.end());
    reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
    for (const auto& bound : reads) {
      node.bindings.push_back(model->listen(bound, [this, target, model, refreshMedia] {
        ++boundUpdates_;
        refreshMedia(*target, *model, nullptr);
      }));
    }
  } else if (node.type == "Image") {
    auto refreshImage = [](Node& n, a2ui::DataModel& m, a2ui::ReadPaths* reads) {
      auto it = n.def.find("url");
      const std::string url = it == n.def.end() ? std::string()
                                                : a2ui::displayText(a2ui::evaluateValue(
                                                      *it, m, n.context, reads));
      // The empty address is logged and still passed on, so that the widget learns that its
      // address went away.
      if (url.empty()) {
        a2ui::log(a2ui::LogLevel::warning,
                  "Image widget created with no URL at path: " + (n.context.empty() ? "/" : n.context));
      }
      static_cast<A2uiImage*>(n.widget)->setSource(url, boxFitNamed(a2uiStringProp(n.def, "fit")),
                                                   a2uiStringProp(n.def, "variant"));
    };
    a2ui::ReadPaths reads;
    refreshImage(node, *model, &reads);
    std::sort(reads.begin(), reads.end());
    reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
    for (const auto& bound : reads) {
      node.bindings.push_back(model->listen(bound, [this, target, model, refreshImage] {
        ++boundUpdates_;
        refreshImage(*target, *model, nullptr);
      }));
    }
  } else if (a2uiIsInput(node.type)) {
    // applyProps has just dropped the listeners, and refreshInput connects new ones only when the
    // paths differ from reads. With the old list left in place, an input whose paths stayed the
    // same would stop following the data.
    node.reads.clear();
    refreshInput(node);
  }
  // Whatever a template follows: its data decides the children.
  node.templateBinding.reset();
  if (node.childBox || node.rows) {
    // Only the template's path is wanted here, not its entries. An empty path means there is no
    // template to follow, and no listener is made.
    const auto children = a2ui::childrenOf(def, *model, node.context, 0);
    if (!children.templatePath.empty()) {
      node.templateBinding = model->listen(children.templatePath, [this, target] {
        ++boundUpdates_;
        refreshChildren(*target);
      });
    }
  }
}

// Called when the data under a template changed. The definition is the same, so the node's own
// properties are left alone. The way down is not at hand as it is in reconcile, so it is put
// together from the stored ancestors and the node's own id.
void A2uiSurfaceView::refreshChildren(Node& node) {
  if (!definition_) return;
  if (node.rows) {
    if (a2ui::DataModel* model = controller_.dataModel(surfaceId_)) {
      node.rows->refresh(node.def, *model, node.context);
    }
    return;
  }
  std::vector<std::string> ancestors = node.ancestors;
  ancestors.push_back(node.componentId);
  reconcileChildren(node, ancestors);
}

// Matches the children wanted now with those present by component id and data context, then packs,
// orders and aligns their widgets. A child that merely moves keeps its node, and with it its
// listeners and what was typed. From A, B, C to C, A: C and A are reused and reordered, B is left
// over in previous and discarded.
void A2uiSurfaceView::reconcileChildren(Node& node, std::vector<std::string>& ancestors) {
  a2ui::DataModel* model = controller_.dataModel(surfaceId_);
  if (!model) return;
  const auto refs = a2ui::childrenOf(node.def, *model, node.context).refs;
  std::map<std::pair<std::string, std::string>, std::unique_ptr<Node>> previous;
  for (auto& child : node.children) {
    previous.emplace(child->key(), std::move(child));
  }
  node.children.clear();
  for (const auto& ref : refs) {
    std::unique_ptr<Node> old;
    if (auto it = previous.find({ref.componentId, ref.dataContext}); it != previous.end()) {
      old = std::move(it->second);
      previous.erase(it);
    }
    // Noted before old is moved away: reconcile may free the node, but its widget stays in place
    // until it is discarded here.
    Gtk::Widget* oldWidget = old ? old->widget : nullptr;
    auto next = reconcile(std::move(old), ref, ancestors);
    if (oldWidget && (!next || next->widget != oldWidget)) {
      a2uiDiscard(*oldWidget);
    }
    if (next) node.children.push_back(std::move(next));
  }
  // Children no longer named.
  for (auto& [key, child] : previous) {
    if (child && child->widget) a2uiDiscard(*child->widget);
  }
  previous.clear();
  // New widgets in, and everything in the order named.
  int position = 0;
  for (auto& child : node.children) {
    if (node.type == "Modal" && &child != &node.children.front()) {
      // The content opens over the card from the trigger.
      if (!child->widget->get_parent()) {
        node.popoverBox->pack_start(*child->widget, Gtk::PACK_SHRINK);
        child->widget->show();
      }
      continue;
    }
    if (!child->widget->get_parent()) {
      // A child with a weight takes the room left; others their own size.
      const bool weighted = child->def.contains("weight");
      node.childBox->pack_start(*child->widget,
                                weighted ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
      child->widget->show();
    }
    // position counts the children that sit in childBox itself, so those in a Modal's popover
    // leave no gap in the numbers given to reorder_child.
    if (child->widget->get_parent() == node.childBox) {
      node.childBox->reorder_child(*child->widget, position++);
    }
    if (node.type == "Row") {
      child->widget->set_valign(a2uiAlignOf(a2uiStringProp(node.def, "align"), Gtk::ALIGN_START));
    } else if (node.type == "Column" || node.type == "List") {
      child->widget->set_halign(a2uiAlignOf(a2uiStringProp(node.def, "align"), Gtk::ALIGN_FILL));
    }
  }
  if (node.type == "Tabs") showChosenTab(node);
  if (node.type == "Modal") {
    // The trigger is the first button inside the first child. It is looked up after the children
    // are reconciled, since a rebuilt child brings another button, and reconnected only when it
    // differs, so that one click opens the popover once.
    Gtk::Button* button =
        node.children.empty() ? nullptr : a2uiFirstButton(*node.children.front()->widget);
    if (button != node.triggerButton) {
      node.triggerSignal.disconnect();
      node.triggerButton = button;
      if (button) {
        Gtk::Popover* popover = node.popover;
        node.triggerSignal = button->signal_clicked().connect([popover] { popover->popup(); });
      }
    }
  }
}

void A2uiSurfaceView::showChosenTab(Node& node) {
  // Children of the other tabs stay built and are merely hidden, so their inputs keep their state.
  // An index past the end, as when the third of three tabs was open and two remain, goes back to
  // 0; with no children it is left alone.
  if (!node.children.empty() && node.tabIndex >= node.children.size()) node.tabIndex = 0;
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    node.children[i]->widget->set_visible(i == node.tabIndex);
  }
}

// Creates the controls of an input and connects their signals; label text, value and state come
// later from refreshInput. node.input points at the control itself, which the handlers and
// refreshInput cast back to the type made here, so casts and branches must agree. node.def has to
// be set before the call, as it decides between Entry and TextView and whether there is a filter.
void A2uiSurfaceView::buildInput(Node& node) {
  Node* target = &node;
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kA2uiInputSpacing);
  box->get_style_context()->add_class("a2ui-input");
  node.widget = box;
  auto addLabel = [&] {
    node.label = Gtk::make_managed<Gtk::Label>();
    node.label->set_xalign(0);
    node.label->set_line_wrap(true);
    node.label->get_style_context()->add_class("a2ui-input-label");
    box->pack_start(*node.label, Gtk::PACK_SHRINK);
  };
  if (node.type == "Button") {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->get_style_context()->add_class("a2ui-button");
    button->set_halign(Gtk::ALIGN_START);
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    button->add(*inner);
    inner->show();
    // Lies inside the button, so the child component becomes the button's face.
    node.childBox = inner;
    node.input = button;
    box->pack_start(*button, Gtk::PACK_SHRINK);
    node.signals.push_back(button->signal_clicked().connect([this, target] { press(*target); }));
  } else if (node.type == "TextField") {
    addLabel();
    if (a2uiStringProp(node.def, "variant") == "longText") {
      auto* frame = Gtk::make_managed<Gtk::Frame>();
      auto* view = Gtk::make_managed<Gtk::TextView>();
      view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
      view->set_size_request(-1, kA2uiLongTextHeight);
      view->set_left_margin(6);
      view->set_top_margin(4);
      frame->add(*view);
      view->show();
      box->pack_start(*frame, Gtk::PACK_SHRINK);
      node.input = view;
      node.signals.push_back(view->get_buffer()->signal_changed().connect([this, target] {
        auto* v = static_cast<Gtk::TextView*>(target->input);
        writeBack(*target, std::string(v->get_buffer()->get_text()));
      }));
    } else {
      auto* entry = Gtk::make_managed<Gtk::Entry>();
      box->pack_start(*entry, Gtk::PACK_SHRINK);
      node.input = entry;
      node.signals.push_back(entry->signal_changed().connect([this, target] {
        writeBack(*target, std::string(static_cast<Gtk::Entry*>(target->input)->get_text()));
      }));
    }
  } else if (node.type == "CheckBox") {
    auto* check = Gtk::make_managed<Gtk::CheckButton>();
    box->pack_start(*check, Gtk::PACK_SHRINK);
    node.input = check;
    node.signals.push_back(check->signal_toggled().connect([this, target] {
      writeBack(*target, static_cast<Gtk::CheckButton*>(target->input)->get_active());
    }));
  } else if (node.type == "ChoicePicker") {
    addLabel();
    if (node.def.value("filterable", false) == true) {
      node.filter = Gtk::make_managed<Gtk::Entry>();
      node.filter->set_placeholder_text("筛选");
      node.filter->set_icon_from_icon_name("system-search-symbolic");
      box->pack_start(*node.filter, Gtk::PACK_SHRINK);
      // The filter text is local to the view: it hides options through refreshInput and is not
      // written to the model.
      node.signals.push_back(node.filter->signal_changed().connect([this, target] {
        refreshInput(*target);
      }));
    }
    if (a2uiStringProp(node.def, "displayStyle") == "chips") {
      auto* flow = Gtk::make_managed<Gtk::FlowBox>();
      flow->set_selection_mode(Gtk::SELECTION_NONE);
      // A FlowBox breaks the line after seven children by default; the higher limit leaves more of
      // that to the width.
      flow->set_max_children_per_line(32);
      flow->set_column_spacing(6);
      flow->set_row_spacing(6);
      node.optionsBox = flow;
    } else {
      node.optionsBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    }
    box->pack_start(*node.optionsBox, Gtk::PACK_SHRINK);
    node.input = node.optionsBox;
  } else if (node.type == "Slider") {
    addLabel();
    auto* scale = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
    scale->set_digits(0);
    scale->set_value_pos(Gtk::POS_RIGHT);
    box->pack_start(*scale, Gtk::PACK_SHRINK);
    node.input = scale;
    node.signals.push_back(scale->signal_value_changed().connect([this, target] {
      writeBack(*target, static_cast<Gtk::Scale*>(target->input)->get_value());
    }));
  } else {  // DateTimeInput: ISO 8601 text, typed or picked from the calendar icon
    addLabel();
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_icon_from_icon_name("x-office-calendar-symbolic");
    entry->set_icon_tooltip_text("选择");
    box->pack_start(*entry, Gtk::PACK_SHRINK);
    node.input = entry;
    node.signals.push_back(entry->signal_changed().connect([this, target] {
      writeBack(*target, std::string(static_cast<Gtk::Entry*>(target->input)->get_text()));
    }));
    node.signals.push_back(entry->signal_icon_press().connect(
        [target](Gtk::EntryIconPosition, const GdkEventButton*) { openDateTimePicker(*target); }));
  }
  node.error = Gtk::make_managed<Gtk::Label>();
  node.error->set_xalign(0);
  node.error->set_line_wrap(true);
  node.error->get_style_context()->add_class("a2ui-error");
  // Keeps the show_all below from showing the empty error line; refreshInput makes it visible when
  // there is a message.
  node.error->set_no_show_all(true);
  box->pack_start(*node.error, Gtk::PACK_SHRINK);
  box->show_all();
}

// The picker under a DateTimeInput's entry: a calendar for a date, hour and minute for a
// time; "确定" writes the entry, which writes the model as typing does.
void A2uiSurfaceView::openDateTimePicker(Node& node) {
  auto* entry = static_cast<Gtk::Entry*>(node.input);
  bool date = node.def.value("enableDate", false) == true;
  const bool time = node.def.value("enableTime", false) == true;
  // A definition that enables neither part gets the calendar.
  if (!date && !time) date = true;
  // The popover is made once and kept in the node. Its content is rebuilt at each opening, so it
  // starts from the entry's present text and the parts enabled now.
  if (!node.popover) {
    node.popover = Gtk::make_managed<Gtk::Popover>(*entry);
    node.popover->get_style_context()->add_class("a2ui-date-picker");
  } else if (Gtk::Widget* old = node.popover->get_child()) {
    ui::discardChild(*node.popover, *old);
  }
  A2uiDateTime shown;
  // Parts the text does not give come from the clock: "09:30" starts at today's date and half past
  // nine, unreadable text at the present moment.
  if (auto typed = a2uiParseDateTime(entry->get_text())) shown = *typed;
  const Glib::DateTime now = Glib::DateTime::create_now_local();
  if (!shown.date) shown.date = std::array<int, 3>{now.get_year(), now.get_month(), now.get_day_of_month()};
  if (!shown.time) shown.time = std::array<int, 2>{now.get_hour(), now.get_minute()};

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kA2uiInputSpacing);
  column->set_border_width(8);
  Gtk::Calendar* calendar = nullptr;
  if (date) {
    calendar = Gtk::make_managed<Gtk::Calendar>();
    // Gtk::Calendar counts months from 0, so May goes in as 4, and the month read back below gets
    // 1 added. The month is selected before the day, so that the day is set within the right
    // month.
    calendar->select_month(static_cast<guint>((*shown.date)[1] - 1), static_cast<guint>((*shown.date)[0]));
    calendar->select_day(static_cast<guint>((*shown.date)[2]));
    column->pack_start(*calendar, Gtk::PACK_SHRINK);
  }
  Gtk::SpinButton* hour = nullptr;
  Gtk::SpinButton* minute = nullptr;
  if (time) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    // The arguments are value, lowest, highest, step and page step. With wrap on, one step up from
    // 59 minutes gives 0 and leaves the hour as it is.
    hour = Gtk::make_managed<Gtk::SpinButton>(Gtk::Adjustment::create((*shown.time)[0], 0, 23, 1, 1));
    minute = Gtk::make_managed<Gtk::SpinButton>(Gtk::Adjustment::create((*shown.time)[1], 0, 59, 1, 5));
    for (auto* spin : {hour, minute}) {
      spin->set_wrap(true);
      spin->set_numeric(true);
      spin->set_width_chars(2);
    }
    hour->set_tooltip_text("时");
    minute->set_tooltip_text("分");
    row->pack_start(*hour, Gtk::PACK_SHRINK);
    row->pack_start(*Gtk::make_managed<Gtk::Label>(":"), Gtk::PACK_SHRINK);
    row->pack_start(*minute, Gtk::PACK_SHRINK);
    column->pack_start(*row, Gtk::PACK_SHRINK);
  }
  auto* ok = Gtk::make_managed<Gtk::Button>("确定");
  ok->set_halign(Gtk::ALIGN_END);
  Gtk::Popover* popover = node.popover;
  // Captures the widgets of this opening, not the node. calendar, or hour and minute, are null
  // when that part is not offered, and the written text then lacks it.
  ok->signal_clicked().connect([entry, popover, calendar, hour, minute] {
    A2uiDateTime picked;
    if (calendar) {
      guint y = 0, m = 0, d = 0;
      calendar->get_date(y, m, d);
      picked.date = std::array<int, 3>{static_cast<int>(y), static_cast<int>(m) + 1, static_cast<int>(d)};
    }
    if (hour && minute) {
      picked.time = std::array<int, 2>{hour->get_value_as_int(), minute->get_value_as_int()};
    }
    popover->popdown();
    entry->set_text(a2uiFormatDateTime(picked));
  });
  column->pack_start(*ok, Gtk::PACK_SHRINK);
  node.popover->add(*column);
  column->show_all();
  node.popover->popup();
}

// Takes a value the user gave. When "value" names a path, the value goes to the model and
// refreshInput follows through the listener. Otherwise it is kept in localValue and refreshInput
// is called directly, so the checks and the error line follow in both cases.
void A2uiSurfaceView::writeBack(Node& node, nlohmann::json value) {
  // The change comes from refreshInput itself; writing it back could overwrite the data with a
  // half-set state.
  if (node.syncing) return;
  a2ui::DataModel* model = controller_.dataModel(surfaceId_);
  if (!model) return;
  auto bound = node.def.find("value");
  if (bound != node.def.end() && bound->is_object() && bound->contains("path") &&
      (*bound)["path"].is_string()) {
    // The model tells this node (and every other reader of the path) in turn.
    model->set(a2ui::resolvePath(node.context, (*bound)["path"].get<std::string>()),
               std::move(value));
  } else {
    node.localValue = std::move(value);
    refreshInput(node);
  }
}

// Brings an input's controls, error line and listeners in line with the definition and the data.
// It runs after applyProps, after a change to data it listens to, after a local edit and while the
// user types in a filter. The paths it evaluates are collected in reads, and at the end the node
// listens to those.
void A2uiSurfaceView::refreshInput(Node& node) {
  a2ui::DataModel* model = controller_.dataModel(surfaceId_);
  if (!model) return;
  const nlohmann::json& def = node.def;
  a2ui::ReadPaths reads;
  auto eval = [&](const char* key) {
    auto it = def.find(key);
    return it == def.end() ? nlohmann::json() : a2ui::evaluateValue(*it, *model, node.context, &reads);
  };
  // The user's edit wins over a literal value. writeBack is given text, numbers, booleans and
  // arrays, so a null localValue can stand for "not edited".
  auto current = [&] {
    auto it = def.find("value");
    const bool boundValue = it != def.end() && it->is_object();
    if (!boundValue && !node.localValue.is_null()) return node.localValue;
    return eval("value");
  };
  // From here to the reset below, changes in the controls are the code's own and the handlers must
  // not write them back. An early return added in between would leave the input deaf to the user.
  node.syncing = true;
  if (node.label) {
    const std::string text = a2ui::displayText(eval("label"));
    node.label->set_text(text);
    node.label->set_visible(!text.empty());
  }
  // The checks add to reads too, so data used by a check alone also brings a refresh.
  a2ui::CheckResult check = a2ui::runChecks(def, *model, node.context, &reads);
  if (node.type == "Button") {
    auto ctx = node.input->get_style_context();
    const std::string variant = a2uiStringProp(def, "variant");
    if (variant == "primary") ctx->add_class("a2ui-button-primary");
    else ctx->remove_class("a2ui-button-primary");
    static_cast<Gtk::Button*>(node.input)
        ->set_relief(variant == "borderless" ? Gtk::RELIEF_NONE : Gtk::RELIEF_NORMAL);
    // Greyed out while a check fails; press runs the checks once more at the click.
    node.input->set_sensitive(check.ok);
  } else if (node.type == "TextField" || node.type == "DateTimeInput") {
    const nlohmann::json value = current();
    const std::string text = a2ui::displayText(value);
    if (auto* view = dynamic_cast<Gtk::TextView*>(node.input)) {
      // Written only when it differs, as setting the text anew would move the cursor while the
      // user types.
      if (view->get_buffer()->get_text() != text) view->get_buffer()->set_text(text);
    } else {
      auto* entry = static_cast<Gtk::Entry*>(node.input);
      if (entry->get_text() != text) entry->set_text(text);
      if (node.type == "TextField") {
        const std::string variant = a2uiStringProp(def, "variant");
        entry->set_visibility(variant != "obscured");
        entry->set_input_purpose(variant == "number"      ? Gtk::INPUT_PURPOSE_NUMBER
                                 : variant == "obscured" ? Gtk::INPUT_PURPOSE_PASSWORD
                                                         : Gtk::INPUT_PURPOSE_FREE_FORM);
      } else {
        const bool date = def.value("enableDate", false) == true;
        const bool time = def.value("enableTime", false) == true;
        entry->set_placeholder_text(date && time ? "YYYY-MM-DDTHH:MM"
                                    : time       ? "HH:MM"
                                                 : "YYYY-MM-DD");
      }
    }
    // Tried only when the definition's own checks passed, so their message comes first. Empty text
    // passes, and the format is judged before the range.
    if (node.type == "DateTimeInput" && check.ok && !text.empty()) {
      const auto typed = a2uiParseDateTime(text);
      // An empty or unreadable limit means no limit on that side. The limits are read only on this
      // branch, so the set of paths can differ from one refresh to the next.
      const auto bound = [&](const char* key) {
        const std::string limit = a2ui::displayText(eval(key));
        return limit.empty() ? std::nullopt : a2uiParseDateTime(limit);
      };
      const auto low = bound("min");
      const auto high = bound("max");
      if (!typed) {
        check = {false, "格式不正确"};
      } else if ((low && a2uiCompareDateTime(*typed, *low) < 0) ||
                 (high && a2uiCompareDateTime(*typed, *high) > 0)) {
        // With min "2024-05-01", "2024-04-30T10:00" compares as -1 on the date and lands here;
        // "2024-05-01T00:00" compares as 0 and passes.
        check = {false, "超出可选范围"};
      }
    }
    if (node.type == "TextField" && check.ok) {
      auto re = def.find("validationRegexp");
      if (re != def.end() && re->is_string() && !text.empty() &&
          !a2ui::limitedRegexFind(re->get<std::string>(), text)) {
        check = {false, "格式不正确"};
      }
    }
    if (node.type == "TextField" && check.ok && a2uiStringProp(def, "variant") == "number" &&
        !text.empty()) {
      // strtod stops at the first character it cannot use. "12" is read up to the terminator and
      // passes; "12abc" stops at "a" and "abc" at its start, and both get the message.
      char* end = nullptr;
      std::strtod(text.c_str(), &end);
      if (!end || *end != '\0') check = {false, "请输入数字"};
    }
  } else if (node.type == "CheckBox") {
    auto* box = static_cast<Gtk::CheckButton*>(node.input);
    box->set_label(a2ui::displayText(eval("label")));
    const nlohmann::json value = current();
    const bool on = value.is_boolean() && value.get<bool>();
    if (box->get_active() != on) box->set_active(on);
  } else if (node.type == "Slider") {
    auto* scale = static_cast<Gtk::Scale*>(node.input);
    const double min = def.contains("min") && def["min"].is_number() ? def["min"].get<double>() : 0;
    double max = def.contains("max") && def["max"].is_number() ? def["max"].get<double>()
                                                               : kA2uiSliderDefaultMax;
    // Keeps the range from being empty or reversed. A min of 150 without a max would run from 150
    // to 100 and becomes 150 to 151.
    if (max <= min) max = min + 1;
    // May clamp the old value and fire value_changed, which syncing holds back.
    scale->set_range(min, max);
    // A single step is 1 and a page step a tenth of the range: 10 on a scale from 0 to 100.
    scale->set_increments(1, (max - min) / 10);
    const nlohmann::json value = current();
    const double v = value.is_number() ? value.get<double>() : min;
    if (scale->get_value() != v) scale->set_value(v);
  } else if (node.type == "ChoicePicker") {
    const bool exclusive = a2uiStringProp(def, "variant") != "multipleSelection";
    const bool chips = a2uiStringProp(def, "displayStyle") == "chips";
    // Options: labels may be bound, values are fixed.
    std::vector<std::pair<std::string, std::string>> opts;  // value, label
    if (auto it = def.find("options"); it != def.end() && it->is_array()) {
      for (const auto& o : *it) {
        // Options without a text value are dropped; one without a label shows its value.
        if (!o.is_object() || !o.contains("value") || !o["value"].is_string()) continue;
        auto l = o.find("label");
        opts.emplace_back(o["value"].get<std::string>(),
                          l == o.end() ? o["value"].get<std::string>()
                                       : a2ui::displayText(
                                             a2ui::evaluateValue(*l, *model, node.context, &reads)));
      }
    }
    // Fingerprint of mode, values and labels, with control characters between them so that
    // neighbouring texts do not run together. It starts with "x" or "m" and so differs from the
    // empty key of a new node, which makes the first run build the buttons. The display style is
    // left out because a change there alters the shape and brings a new node.
    std::string key = exclusive ? "x" : "m";
    for (const auto& [v, l] : opts) key += "\x1f" + v + "\x1e" + l;
    if (key != node.optionsKey) {
      node.optionsKey = key;
      ui::discardChildren(*node.optionsBox);
      node.options.clear();
      node.noneChoice = nullptr;
      Gtk::RadioButton::Group group;
      Node* target = &node;
      for (const auto& [value, text] : opts) {
        Gtk::ToggleButton* button = nullptr;
        if (chips) {
          button = Gtk::make_managed<Gtk::ToggleButton>(text);
          button->get_style_context()->add_class("a2ui-chip");
        } else if (exclusive) {
          button = Gtk::make_managed<Gtk::RadioButton>(group, text);
        } else {
          button = Gtk::make_managed<Gtk::CheckButton>(text);
        }
        node.optionsBox->add(*button);
        button->show();
        // A copy for the handler, as opts ends with this call.
        const std::string optionValue = value;
        node.signals.push_back(button->signal_toggled().connect([this, target, button, optionValue,
                                                                exclusive] {
          if (target->syncing) return;
          nlohmann::json list = nlohmann::json::array();
          if (exclusive) {
            // Choosing another radio fires toggled for the one left and for the one chosen; only
            // the latter writes.
            if (!button->get_active()) return;
            list.push_back(optionValue);
          } else {
            // Gathers the whole selection from the buttons, in the order of the options rather
            // than of the clicks.
            for (const auto& [v, b] : target->options) {
              if (b->get_active()) list.push_back(v);
            }
          }
          writeBack(*target, std::move(list));
        }));
        node.options.emplace_back(value, button);
      }
      if (exclusive && !chips && !opts.empty()) {
        // A radio group always has one active: a hidden one stands for "none chosen".
        auto* none = Gtk::make_managed<Gtk::RadioButton>(group, "");
        none->set_no_show_all(true);
        node.optionsBox->add(*none);
        // Takes the active state from the first option, which GTK activates by itself in a new
        // group, so that no option looks chosen.
        none->set_active(true);
        node.noneChoice = none;
      }
      // A FlowBox wraps what is added in a FlowBoxChild, which has to be shown too.
      if (auto* flow = dynamic_cast<Gtk::FlowBox*>(node.optionsBox)) flow->show_all();
    }
    const nlohmann::json value = current();
    std::set<std::string> chosen;
    // The handlers write a list; a plain string in the data counts as a single choice.
    if (value.is_array()) {
      for (const auto& v : value) {
        if (v.is_string()) chosen.insert(v.get<std::string>());
      }
    } else if (value.is_string()) {
      chosen.insert(value.get<std::string>());
    }
    const std::string filter = node.filter ? a2uiLower(node.filter->get_text()) : "";
    // opts and node.options match index by index, because the buttons are rebuilt whenever the key
    // changes.
    for (std::size_t i = 0; i < node.options.size(); ++i) {
      auto* b = node.options[i].second;
      const bool on = chosen.count(node.options[i].first) > 0;
      if (b->get_active() != on) {
        // A radio cannot be switched off by itself. Going from A to B, A is cleared by activating
        // the hidden radio, then B takes over from it; with nothing chosen the hidden one stays
        // active.
        if (on || !exclusive || chips) {
          b->set_active(on);
        } else if (node.noneChoice) {
          // Clearing a radio means choosing the hidden "none".
          node.noneChoice->set_active(true);
        }
      }
      Gtk::Widget* shown = b;
      // Hides the wrapper rather than the chip alone, so the filter leaves no gap in the flow.
      if (auto* parent = dynamic_cast<Gtk::FlowBoxChild*>(b->get_parent())) shown = parent;
      // Matches the label at any position, in lower case on both sides: "ber" keeps "Berlin" and
      // "October". Hiding an option does not change whether it is chosen.
      shown->set_visible(filter.empty() || a2uiLower(opts[i].second).find(filter) != std::string::npos);
    }
  }
  node.syncing = false;
  node.error->set_text(check.ok ? "" : check.message);
  // A failing check without a message shows no line, though it still greys out a Button.
  node.error->set_visible(!check.ok && !check.message.empty());
  // Bind to what was read, once per path.
  std::sort(reads.begin(), reads.end());
  reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
  // Listeners are replaced only when the set of paths changed; the sorting above makes the
  // comparison independent of the order of reading.
  if (reads != node.reads) {
    node.reads = reads;
    node.bindings.clear();
    Node* target = &node;
    for (const auto& path : reads) {
      node.bindings.push_back(model->listen(path, [this, target] {
        ++boundUpdates_;
        refreshInput(*target);
      }));
    }
  }
}

// Carries out a Button's action at a click. The checks run again on the data as it is now, and a
// failure ends it quietly. An "event" object is sent to the controller under its name; failing
// that, a "functionCall" is evaluated for its effect and the result dropped. Other actions do
// nothing.
void A2uiSurfaceView::press(Node& node) {
  a2ui::DataModel* model = controller_.dataModel(surfaceId_);
  if (!model) return;
  if (!a2ui::runChecks(node.def, *model, node.context).ok) return;
  auto action = node.def.find("action");
  if (action == node.def.end() || !action->is_object()) return;
  if (auto event = action->find("event"); event != action->end() && event->is_object()) {
    auto name = event->find("name");
    if (name == event->end() || !name->is_string()) {
      // Not a valid v0.9 action: the standard's clients send nothing for it.
      a2ui::log(a2ui::LogLevel::warning, "action of " + node.componentId + " has no text name");
      return;
    }
    a2ui::SubmitEvent submit;
    submit.surfaceId = surfaceId_;
    submit.sourceComponentId = node.componentId;
    submit.name = name->get<std::string>();
    // The context is read now: the values as they are at the press.
    submit.context = a2ui::resolveActionContext(*event, *model, node.context);
    controller_.submit(std::move(submit));
  } else if (auto call = action->find("functionCall"); call != action->end()) {
    a2ui::evaluateValue(*call, *model, node.context);
  }
}

}  // namespace agent_cards
