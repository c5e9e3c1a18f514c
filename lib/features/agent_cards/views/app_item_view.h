// AppItemView: the view of one of the app's own catalog items (charts, drawing), built by
// the surface view by the component's type and given the component's properties as they
// are whenever they change. Unknown types give null.
//
//   if (auto* view = agent_cards::makeAppItemView(type)) view->setProperties(def);
#pragma once

#include <gtkmm/box.h>

#include <nlohmann/json.hpp>
#include <string>

namespace agent_cards {

class AppItemView : public Gtk::Box {
 public:
  using Gtk::Box::Box;
  // The component's properties (a JSON object); an equal set draws nothing anew.
  virtual void setProperties(const nlohmann::json& props) = 0;
};

// A managed view for "LineChart", "BarChart", "PieChart" or "CustomPaint", else null.
AppItemView* makeAppItemView(const std::string& type);

}  // namespace agent_cards
