/*
 * Keeps the surfaces by id and applies messages to them. handleMessage picks a handler by kind;
 * createSurface has to come first, since the other handlers log and drop a message for an unknown
 * surface. A definition is replaced by a new object on each component update and published to that
 * surface's listeners, while the data model is changed in place. In the other direction, submit
 * hands user events to the submit listeners.
 */
#include "features/agent_cards/a2ui/surface_controller.h"

#include <algorithm>
#include <utility>

#include "features/agent_cards/a2ui/a2ui_log.h"
#include "features/agent_cards/a2ui/item_schema.h"

namespace a2ui {

// The items carry no schema, so the controller checks components of these types by name only.
Catalog basicCatalog() {
  Catalog c{kBasicCatalogId, {}, {}};
  for (const char* name : {"Text", "Image", "Icon", "Video", "AudioPlayer", "Row", "Column", "List",
                           "Card", "Tabs", "Modal", "Divider", "Button", "TextField", "CheckBox",
                           "ChoicePicker", "Slider", "DateTimeInput"}) {
    c.components.insert(name);
    c.items.push_back({name, nullptr, false});
  }
  return c;
}

// An item with a known name replaces the old one in its place, so extending the basic catalog with
// a "Text" that has a schema makes Text components checked. When `items` repeats a name, the last
// one wins.
Catalog extendCatalog(Catalog base, const std::vector<CatalogItem>& items) {
  for (const auto& item : items) {
    auto same = std::find_if(base.items.begin(), base.items.end(),
                             [&](const CatalogItem& i) { return i.name == item.name; });
    if (same != base.items.end()) {
      *same = item;
    } else {
      base.items.push_back(item);
    }
    base.components.insert(item.name);
  }
  return base;
}

SurfaceController::SurfaceController(std::vector<Catalog> catalogs) {
  for (auto& c : catalogs) {
    auto& schemas = schemas_[c.id];
    for (const auto& item : c.items) {
      // Only object schemas are stored; a type without an entry skips the schema check in
      // updateComponents.
      if (item.dataSchema.is_object()) schemas[item.name] = item.dataSchema;
    }
    // The names move into one shared, constant set, which the definitions of all surfaces on this
    // catalog point to instead of copying it.
    catalogs_[c.id] = std::make_shared<const std::set<std::string>>(std::move(c.components));
  }
}

void SurfaceController::handleMessage(const Message& message) {
  log(LogLevel::finer, std::string("handle ") + kindName(message.kind) + " " + message.surfaceId);
  switch (message.kind) {
    case MessageKind::createSurface: return create(message);
    case MessageKind::updateComponents: return updateComponents(message);
    case MessageKind::updateDataModel: return updateDataModel(message);
    case MessageKind::deleteSurface: return remove(message);
  }
}

void SurfaceController::create(const Message& m) {
  // A second createSurface does not reset a surface: the existing one keeps its components and
  // data.
  if (surfaces_.count(m.surfaceId)) {
    log(LogLevel::warning, "surface " + m.surfaceId + " exists already");
    return;
  }
  if (surfaces_.size() >= kMaxSurfaces) {
    log(LogLevel::warning, "too many surfaces, " + m.surfaceId + " dropped");
    return;
  }
  const std::string catalogId = m.body.value("catalogId", "");
  auto catalog = catalogs_.find(catalogId);
  if (catalog == catalogs_.end()) {
    log(LogLevel::severe, "unknown catalog " + catalogId + " for surface " + m.surfaceId);
    return;
  }
  auto def = std::make_shared<SurfaceDefinition>();
  def->surfaceId = m.surfaceId;
  def->catalogId = catalogId;
  if (auto t = m.body.find("theme"); t != m.body.end() && t->is_object()) def->theme = *t;
  def->sendDataModel = m.body.value("sendDataModel", false);
  def->catalogComponents = catalog->second;
  // The entry is made only after the refusals above, because operator[] would otherwise leave a
  // surface without a definition behind.
  Surface& s = surfaces_[m.surfaceId];
  s.definition = def;
  // The definition is stored before it is published, so a listener that calls definition() gets
  // the new one.
  publish(m.surfaceId, def);
}

void SurfaceController::updateComponents(const Message& m) {
  auto found = surfaces_.find(m.surfaceId);
  if (found == surfaces_.end()) {
    log(LogLevel::warning, "updateComponents for unknown surface " + m.surfaceId);
    return;
  }
  // Works on copies of the definition and its component map, so whoever holds the previous
  // DefinitionRef keeps an unchanged snapshot. The whole message then shows up as one change,
  // published once.
  auto def = std::make_shared<SurfaceDefinition>(*found->second.definition);
  auto components = std::make_shared<ComponentMap>(*def->components);
  for (const auto& c : m.body.at("components")) {
    const std::string id = c.at("id").get<std::string>();
    // The limit applies to new ids only; a component already on the surface can still be updated
    // when the surface is full.
    if (!components->count(id) && components->size() >= kMaxComponents) {
      log(LogLevel::warning, "too many components on " + m.surfaceId + ", " + id + " dropped");
      continue;
    }
    const std::string type = c.at("component").get<std::string>();
    // This only logs: the component is still stored, so a definition can hold types that its
    // catalog does not name.
    if (!def->catalogComponents->count(type)) {
      log(LogLevel::warning, "component type " + type + " is not in the catalog");
    }
    // A component that fails its item's schema is left out; the rest of the surface goes on.
    if (auto cat = schemas_.find(def->catalogId); cat != schemas_.end()) {
      if (auto schema = cat->second.find(type); schema != cat->second.end()) {
        std::string why;
        if (!schemaAccepts(schema->second, c, &why)) {
          log(LogLevel::warning, "component " + id + " (" + type + ") fails its schema: " + why);
          // An earlier component with the same id goes too, so the surface does not keep showing
          // content that the agent meant to replace.
          components->erase(id);
          continue;
        }
      }
    }
    (*components)[id] = c;
  }
  def->components = std::move(components);
  found->second.definition = def;
  publish(m.surfaceId, def);
}

void SurfaceController::updateDataModel(const Message& m) {
  auto found = surfaces_.find(m.surfaceId);
  if (found == surfaces_.end()) {
    log(LogLevel::warning, "updateDataModel for unknown surface " + m.surfaceId);
    return;
  }
  // Without a path the update addresses the root of the model.
  const std::string path = m.body.value("path", "/");
  std::optional<nlohmann::json> value;
  // An absent value stays nullopt and an explicit null becomes a JSON null, so the model can tell
  // the two apart.
  if (auto v = m.body.find("value"); v != m.body.end()) value = *v;
  if (!found->second.model->set(path, std::move(value))) {
    log(LogLevel::warning, "data path " + path + " cannot be written on " + m.surfaceId);
  }
}

void SurfaceController::remove(const Message& m) {
  auto found = surfaces_.find(m.surfaceId);
  if (found == surfaces_.end()) {
    log(LogLevel::warning, "deleteSurface for unknown surface " + m.surfaceId);
    return;
  }
  // The model outlives the notification: views bound to it unbind first.
  Surface gone = std::move(found->second);
  // Erased before the notification, so a listener that asks for definition() or dataModel()
  // already gets null.
  surfaces_.erase(found);
  publish(m.surfaceId, nullptr);
}

// Does nothing when nobody ever listened for this id. A null definition tells the listeners that
// the surface is gone.
void SurfaceController::publish(const std::string& surfaceId, const DefinitionRef& definition) {
  auto it = definitionListeners_.find(surfaceId);
  if (it != definitionListeners_.end()) it->second.notify(definition);
}

DefinitionRef SurfaceController::definition(const std::string& surfaceId) const {
  auto found = surfaces_.find(surfaceId);
  return found == surfaces_.end() ? nullptr : found->second.definition;
}

// operator[] creates the list when needed, so one can listen before the surface exists, and the
// list stays when the surface is deleted. The current definition is not delivered on subscribing;
// the caller reads it through definition().
core::Subscription SurfaceController::listenDefinition(
    const std::string& surfaceId, std::function<void(const DefinitionRef&)> fn) {
  return definitionListeners_[surfaceId].add(std::move(fn));
}

// The controller keeps ownership. The pointer is good until the surface is deleted, up to the end
// of that deletion's notification, so it should not be kept beyond that.
DataModel* SurfaceController::dataModel(const std::string& surfaceId) {
  auto found = surfaces_.find(surfaceId);
  return found == surfaces_.end() ? nullptr : found->second.model.get();
}

std::vector<std::string> SurfaceController::surfaceIds() const {
  std::vector<std::string> ids;
  for (const auto& [id, s] : surfaces_) ids.push_back(id);
  return ids;
}

core::Subscription SurfaceController::listenSubmit(std::function<void(const SubmitEvent&)> fn) {
  return submitListeners_.add(std::move(fn));
}

// An event for a surface that no longer exists is dropped without a log entry.
void SurfaceController::submit(SubmitEvent event) {
  auto found = surfaces_.find(event.surfaceId);
  if (found == surfaces_.end()) return;
  // The model is copied at the moment of the submit, and only when createSurface asked for it;
  // otherwise event.dataModel stays as the caller set it.
  if (found->second.definition->sendDataModel) event.dataModel = found->second.model->root();
  log(LogLevel::fine, "submit " + event.name + " on " + event.surfaceId);
  submitListeners_.notify(event);
}

}  // namespace a2ui
