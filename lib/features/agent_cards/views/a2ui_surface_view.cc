#include "features/agent_cards/views/a2ui_surface_view.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <map>
#include <utility>

#include "features/agent_cards/a2ui/a2ui_log.h"
#include "ui/common/discard.h"

namespace agent_cards {

namespace {

constexpr int kA2uiRowSpacing = 8;
constexpr int kA2uiColumnSpacing = 8;
constexpr int kA2uiListSpacing = 4;
constexpr int kA2uiIconSize = 20;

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

const char* a2uiTextClass(const std::string& variant) {
  static const std::map<std::string, const char*> classes{
      {"h1", "a2ui-text-h1"}, {"h2", "a2ui-text-h2"}, {"h3", "a2ui-text-h3"},
      {"h4", "a2ui-text-h4"}, {"h5", "a2ui-text-h5"}, {"caption", "a2ui-text-caption"},
      {"body", "a2ui-text-body"}};
  auto it = classes.find(variant);
  return it == classes.end() ? "a2ui-text-body" : it->second;
}

Gtk::Align a2uiAlignOf(const std::string& value, Gtk::Align fallback) {
  if (value == "start") return Gtk::ALIGN_START;
  if (value == "center") return Gtk::ALIGN_CENTER;
  if (value == "end") return Gtk::ALIGN_END;
  if (value == "stretch") return Gtk::ALIGN_FILL;
  return fallback;
}

std::string a2uiStringProp(const nlohmann::json& def, const char* key) {
  auto it = def.find(key);
  return it != def.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

struct A2uiSurfaceView::Node {
  std::string componentId;
  std::string context;
  std::string type;
  nlohmann::json def;
  Gtk::Widget* widget = nullptr;  // managed; its parent owns it
  Gtk::Box* childBox = nullptr;   // where a container's children go
  std::vector<std::unique_ptr<Node>> children;
  std::vector<core::Subscription> bindings;
  core::Subscription templateBinding;
  std::vector<std::string> ancestors;  // ids above it, itself excluded
  int* count = nullptr;

  ~Node() {
    if (count) --*count;
  }
  std::pair<std::string, std::string> key() const { return {componentId, context}; }
};

A2uiSurfaceView::A2uiSurfaceView(a2ui::SurfaceController& controller, std::string surfaceId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), controller_(controller),
      surfaceId_(std::move(surfaceId)) {
  get_style_context()->add_class("a2ui-surface");
}

A2uiSurfaceView::~A2uiSurfaceView() {
  // Bindings go before the widgets they point at.
  root_.reset();
}

void A2uiSurfaceView::clear() {
  if (!root_) return;
  if (root_->widget) ui::discardChild(*this, *root_->widget);
  root_.reset();
}

void A2uiSurfaceView::showDefinition(const a2ui::DefinitionRef& definition) {
  definition_ = definition;
  if (!definition_ || !controller_.dataModel(surfaceId_)) {
    clear();
    return;
  }
  std::vector<std::string> ancestors;
  Gtk::Widget* before = root_ ? root_->widget : nullptr;
  auto next = reconcile(std::move(root_), {a2ui::kRootComponentId, ""}, ancestors);
  if (next && next->widget != before) {
    if (before) ui::discardChild(*this, *before);
    pack_start(*next->widget, Gtk::PACK_SHRINK);
    next->widget->show();
  } else if (!next && before) {
    ui::discardChild(*this, *before);
  }
  root_ = std::move(next);
}

std::unique_ptr<A2uiSurfaceView::Node> A2uiSurfaceView::reconcile(
    std::unique_ptr<Node> old, const a2ui::ChildRef& ref, std::vector<std::string>& ancestors) {
  const auto& components = *definition_->components;
  auto found = components.find(ref.componentId);
  if (found == components.end()) return nullptr;
  if (ancestors.size() >= kMaxSurfaceDepth) {
    a2ui::log(a2ui::LogLevel::warning, "component " + ref.componentId + " nests too deep");
    return nullptr;
  }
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
      old->type == type) {
    node = std::move(old);
    node->ancestors = ancestors;
    if (node->def != def) {
      node->def = def;
      applyProps(*node);
    }
  } else {
    if (budget_ >= kMaxSurfaceNodes) return nullptr;
    node = build(type, ref);
    node->ancestors = ancestors;
    node->def = def;
    applyProps(*node);
  }
  if (node->childBox) {
    ancestors.push_back(ref.componentId);
    reconcileChildren(*node, ancestors);
    ancestors.pop_back();
  }
  return node;
}

std::unique_ptr<A2uiSurfaceView::Node> A2uiSurfaceView::build(const std::string& type,
                                                              const a2ui::ChildRef& ref) {
  auto node = std::make_unique<Node>();
  node->componentId = ref.componentId;
  node->context = ref.dataContext;
  node->type = type;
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
  } else if (type == "List") {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kA2uiListSpacing);
    box->get_style_context()->add_class("a2ui-list");
    node->widget = node->childBox = box;
  } else {  // Column
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kA2uiColumnSpacing);
    box->get_style_context()->add_class("a2ui-column");
    node->widget = node->childBox = box;
  }
  node->widget->set_data("a2ui-component", const_cast<char*>("1"));
  return node;
}

void A2uiSurfaceView::applyProps(Node& node) {
  node.bindings.clear();
  a2ui::DataModel* model = controller_.dataModel(surfaceId_);
  if (!model) return;
  const nlohmann::json& def = node.def;
  Node* target = &node;
  if (node.type == "Text") {
    std::string bound;
    auto* label = static_cast<Gtk::Label*>(node.widget);
    label->set_text(a2ui::resolveText(def, "text", *model, node.context, &bound));
    auto ctx = label->get_style_context();
    for (const char* v : {"h1", "h2", "h3", "h4", "h5", "caption", "body"}) {
      ctx->remove_class(a2uiTextClass(v));
    }
    ctx->add_class(a2uiTextClass(a2uiStringProp(def, "variant")));
    if (!bound.empty()) {
      node.bindings.push_back(model->listen(bound, [this, target, model] {
        ++boundUpdates_;
        static_cast<Gtk::Label*>(target->widget)
            ->set_text(a2ui::resolveText(target->def, "text", *model, target->context));
      }));
    }
  } else if (node.type == "Icon") {
    std::string bound;
    auto setIcon = [](Gtk::Image* image, const std::string& name) {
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
    const bool spread = justify == "spaceBetween" || justify == "spaceAround" ||
                        justify == "spaceEvenly" || justify == "stretch";
    node.childBox->set_homogeneous(spread);
    const Gtk::Align main = spread ? Gtk::ALIGN_FILL : a2uiAlignOf(justify, Gtk::ALIGN_START);
    if (row) {
      node.childBox->set_halign(main);
    } else {
      node.childBox->set_valign(main);
    }
  } else if (node.type == "List") {
    node.childBox->set_orientation(a2uiStringProp(def, "direction") == "horizontal"
                                       ? Gtk::ORIENTATION_HORIZONTAL
                                       : Gtk::ORIENTATION_VERTICAL);
  }
  // Whatever a template follows: its data decides the children.
  node.templateBinding.reset();
  if (node.childBox) {
    const auto children = a2ui::childrenOf(def, *model, node.context);
    if (!children.templatePath.empty()) {
      node.templateBinding = model->listen(children.templatePath, [this, target] {
        ++boundUpdates_;
        refreshChildren(*target);
      });
    }
  }
}

void A2uiSurfaceView::refreshChildren(Node& node) {
  if (!definition_) return;
  std::vector<std::string> ancestors = node.ancestors;
  ancestors.push_back(node.componentId);
  reconcileChildren(node, ancestors);
}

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
    Gtk::Widget* oldWidget = old ? old->widget : nullptr;
    auto next = reconcile(std::move(old), ref, ancestors);
    if (oldWidget && (!next || next->widget != oldWidget)) {
      ui::discardChild(*node.childBox, *oldWidget);
    }
    if (next) node.children.push_back(std::move(next));
  }
  // Children no longer named.
  for (auto& [key, child] : previous) {
    if (child && child->widget) ui::discardChild(*node.childBox, *child->widget);
  }
  previous.clear();
  // New widgets in, and everything in the order named.
  int position = 0;
  for (auto& child : node.children) {
    if (!child->widget->get_parent()) {
      // A child with a weight takes the room left; others their own size.
      const bool weighted = child->def.contains("weight");
      node.childBox->pack_start(*child->widget,
                                weighted ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
      child->widget->show();
    }
    node.childBox->reorder_child(*child->widget, position++);
    if (node.type == "Row") {
      child->widget->set_valign(a2uiAlignOf(a2uiStringProp(node.def, "align"), Gtk::ALIGN_START));
    } else if (node.type == "Column" || node.type == "List") {
      child->widget->set_halign(a2uiAlignOf(a2uiStringProp(node.def, "align"), Gtk::ALIGN_FILL));
    }
  }
}

}  // namespace agent_cards
