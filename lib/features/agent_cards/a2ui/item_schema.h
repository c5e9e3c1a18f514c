// The JSON Schema subset the catalogs describe their components with: `type`,
// `properties`, `required`, `enum`, `items`, `$ref` into the v0.9 common types (or the
// schema's own `$defs`), `allOf` and `oneOf`. Anything else in a schema (descriptions,
// defaults) is not a constraint here.
//
//   std::string why;
//   if (!a2ui::schemaAccepts(item.dataSchema, component, &why)) log(why);
//
// Nothing throws; references nest at most a fixed depth.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace a2ui {

// The reference of the common types' definition `name` ("DynamicString" ...).
std::string commonTypeRef(const std::string& name);
// {"type": type, "description": description}, the start of most property schemas.
nlohmann::ordered_json describedType(const std::string& type, const std::string& description);

// Whether `value` fits `schema`; the first reason it does not goes to `why`.
bool schemaAccepts(const nlohmann::ordered_json& schema, const nlohmann::json& value,
                   std::string* why = nullptr);

}  // namespace a2ui
