// A2uiSurfaceView: draws one surface of a SurfaceController with the catalog's components
// (Text, Image, Icon, Video, AudioPlayer, Row, Column, List, Card, Tabs, Modal, Divider,
// Button, TextField, CheckBox, ChoicePicker, Slider, DateTimeInput). Inputs are bound both
// ways: an edit writes the value's data path, a data change sets the control. A failing
// check shows its message under the component and disables a button; a press resolves the
// action's context then and submits it. A new definition is applied in place: nodes whose component, type and data context stay keep their widgets (focus and caret
// survive), changed properties are set again, and only replaced widgets are discarded.
// Bound properties follow their data paths: a data change redraws the nodes bound to it
// and nothing else. A component that names one of its own ancestors draws nothing there.
// A vertical List whose children come from a template scrolls inside the card and builds
// widgets only for the entries in view and a margin around them.
//
//   auto* view = Gtk::make_managed<agent_cards::A2uiSurfaceView>(controller, "s1");
//   view->showDefinition(controller.definition("s1"));
//
// The controller must outlive the view. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

#include "features/agent_cards/a2ui/component_tree.h"
#include "features/agent_cards/a2ui/surface_controller.h"

namespace agent_cards {

class A2uiSurfaceView : public Gtk::Box {
 public:
  // A surface draws at most this many nodes (templates included),
  static constexpr int kMaxSurfaceNodes = 2000;
  // and nests them at most this deep (GTK lays out nested boxes recursively).
  static constexpr std::size_t kMaxSurfaceDepth = 32;

  A2uiSurfaceView(a2ui::SurfaceController& controller, std::string surfaceId);
  ~A2uiSurfaceView() override;

  void showDefinition(const a2ui::DefinitionRef& definition);

  // Widgets made so far, and property updates made by data changes (tests, benchmarks).
  int builtWidgets() const { return built_; }
  int boundUpdates() const { return boundUpdates_; }

 private:
  struct Node;
  struct TemplateRows;
  std::unique_ptr<Node> reconcile(std::unique_ptr<Node> old, const a2ui::ChildRef& ref,
                                  std::vector<std::string>& ancestors);
  std::unique_ptr<Node> build(const std::string& type, const a2ui::ChildRef& ref,
                              const std::vector<std::string>& ancestors);
  void applyProps(Node& node);
  void reconcileChildren(Node& node, std::vector<std::string>& ancestors);
  void refreshChildren(Node& node);
  void buildInput(Node& node);
  void showChosenTab(Node& node);
  static void openDateTimePicker(Node& node);
  void refreshInput(Node& node);
  void writeBack(Node& node, nlohmann::json value);
  void press(Node& node);
  void clear();

  a2ui::SurfaceController& controller_;
  std::string surfaceId_;
  a2ui::DefinitionRef definition_;
  std::unique_ptr<Node> root_;
  int budget_ = 0;
  int built_ = 0;
  int boundUpdates_ = 0;
};

}  // namespace agent_cards
