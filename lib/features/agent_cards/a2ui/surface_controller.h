// SurfaceController: the surfaces of one agent message. It takes the four messages, keeps
// each surface's catalog, theme, components (an adjacency list by id: the root is "root",
// containers name their "child" or "children", and children may be a template over a data
// path) and data model, and tells listeners when a surface's definition changes. User
// actions on its surfaces leave as submit events.
//
//   a2ui::SurfaceController controller({a2ui::basicCatalog()});
//   auto sub = controller.listenDefinition("s1", [](const a2ui::DefinitionRef& d) { ... });
//   controller.handleMessage(message);
//
// Messages it cannot apply (an unknown surface or catalog, a surface made twice, limits
// reached) are logged through the runtime's logger and change nothing. Main loop only.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/state/subscription.h"
#include "features/agent_cards/a2ui/data_model.h"
#include "features/agent_cards/a2ui/listeners.h"
#include "features/agent_cards/a2ui/messages.h"

namespace a2ui {

inline constexpr char kRootComponentId[] = "root";

// One component type of a catalog: its name, the JSON Schema of its properties (null when
// the runtime does not check it), and whether it may fill the free space of a row. The view
// builds it by name.
struct CatalogItem {
  std::string name;
  nlohmann::ordered_json dataSchema;
  bool flexible = false;
};

struct Catalog {
  std::string id;
  std::set<std::string> components;
  std::vector<CatalogItem> items;  // in the catalog's order
};

// The basic catalog's id with the components this runtime draws.
Catalog basicCatalog();
// `base` with `items`: an item replaces the one of its name in place, new names are
// appended in order.
Catalog extendCatalog(Catalog base, const std::vector<CatalogItem>& items);

using ComponentMap = std::map<std::string, nlohmann::json>;

struct SurfaceDefinition {
  std::string surfaceId;
  std::string catalogId;
  nlohmann::json theme;  // null when the createSurface had none
  bool sendDataModel = false;
  std::shared_ptr<const ComponentMap> components = std::make_shared<ComponentMap>();
  // Component types of the surface's catalog.
  std::shared_ptr<const std::set<std::string>> catalogComponents;
};
using DefinitionRef = std::shared_ptr<const SurfaceDefinition>;

struct SubmitEvent {
  std::string surfaceId;
  std::string sourceComponentId;
  std::string name;
  nlohmann::json context = nlohmann::json::object();
  // The surface's data model when it asked for it (sendDataModel), else null.
  nlohmann::json dataModel;
};

class SurfaceController {
 public:
  static constexpr std::size_t kMaxSurfaces = 64;
  static constexpr std::size_t kMaxComponents = 4096;

  explicit SurfaceController(std::vector<Catalog> catalogs);
  SurfaceController(const SurfaceController&) = delete;
  SurfaceController& operator=(const SurfaceController&) = delete;

  void handleMessage(const Message& message);

  // The surface's current definition, null when there is none.
  DefinitionRef definition(const std::string& surfaceId) const;
  // Called with the new definition (null once deleted) at every change of it.
  core::Subscription listenDefinition(const std::string& surfaceId,
                                      std::function<void(const DefinitionRef&)> fn);
  // The surface's data model, null when there is no such surface.
  DataModel* dataModel(const std::string& surfaceId);
  std::vector<std::string> surfaceIds() const;

  core::Subscription listenSubmit(std::function<void(const SubmitEvent&)> fn);
  // A user action on a surface (its data model added when the surface asked for it).
  void submit(SubmitEvent event);

 private:
  struct Surface {
    DefinitionRef definition;
    std::unique_ptr<DataModel> model = std::make_unique<DataModel>();
  };
  void create(const Message& m);
  void updateComponents(const Message& m);
  void updateDataModel(const Message& m);
  void remove(const Message& m);
  void publish(const std::string& surfaceId, const DefinitionRef& definition);

  std::map<std::string, std::shared_ptr<const std::set<std::string>>> catalogs_;
  // Catalog id -> component type -> its data schema (items that have one).
  std::map<std::string, std::map<std::string, nlohmann::ordered_json>> schemas_;
  std::map<std::string, Surface> surfaces_;
  std::map<std::string, Listeners<DefinitionRef>> definitionListeners_;
  Listeners<SubmitEvent> submitListeners_;
};

}  // namespace a2ui
