/*
 * Checks a JSON value against a small part of JSON Schema by walking the schema and the value
 * together. schemaAccepts starts a SchemaCheck on the root schema, and its check method calls
 * itself for references, properties, list items and combined schemas, extending the path in `at`
 * and the depth as it goes. References lead either into a built-in table of common types or into
 * the root schema's own $defs. A failure returns false up through the calls, and the first reason
 * recorded on the way is what the caller gets.
 */
#include "features/agent_cards/a2ui/item_schema.h"

#include <map>

namespace a2ui {

namespace {

// Counts each recursive step of check, so a reference or a oneOf branch uses up depth just as a
// nested value does. This is what ends a schema that refers to itself: it fails instead of
// recursing without end.
constexpr int kSchemaMaxDepth = 32;
// commonTypeRef puts this prefix in front of a name and resolve strips it again, so
// "DynamicString" becomes "common_types.json#/$defs/DynamicString" and back. The references
// written out inside the table below must use the same prefix.
constexpr char kCommonTypesRef[] = "common_types.json#/$defs/";

// The common types a catalog item may name, as the v0.9 standard defines them (the parts
// that constrain a value).
const nlohmann::ordered_json& schemaCommonTypes() {
  // Parsed on the first call and kept for the life of the program, so the pointers that resolve
  // returns into it stay valid. The text must remain valid JSON, because parse throws otherwise.
  // The alternatives exclude each other through `required`: {"path": "/a"} fits DataBinding only,
  // while an object with both "path" and "call" fits two alternatives and is refused by oneOf.
  static const nlohmann::ordered_json defs = nlohmann::ordered_json::parse(R"({
    "ComponentId": {"type": "string"},
    "DataBinding": {"type": "object", "properties": {"path": {"type": "string"}},
                    "required": ["path"]},
    "FunctionCall": {"type": "object", "properties": {"call": {"type": "string"},
                     "args": {"type": "object"}, "returnType": {"type": "string",
                     "enum": ["string", "number", "boolean", "array", "object", "any", "void"]}},
                     "required": ["call"]},
    "DynamicValue": {"oneOf": [{"type": "string"}, {"type": "number"}, {"type": "boolean"},
                     {"type": "array"}, {"$ref": "common_types.json#/$defs/DataBinding"},
                     {"$ref": "common_types.json#/$defs/FunctionCall"}]},
    "DynamicString": {"oneOf": [{"type": "string"}, {"$ref": "common_types.json#/$defs/DataBinding"},
                      {"$ref": "common_types.json#/$defs/FunctionCall"}]},
    "DynamicNumber": {"oneOf": [{"type": "number"}, {"$ref": "common_types.json#/$defs/DataBinding"},
                      {"$ref": "common_types.json#/$defs/FunctionCall"}]},
    "DynamicBoolean": {"oneOf": [{"type": "boolean"}, {"$ref": "common_types.json#/$defs/DataBinding"},
                       {"$ref": "common_types.json#/$defs/FunctionCall"}]},
    "DynamicStringList": {"oneOf": [{"type": "array", "items": {"type": "string"}},
                          {"$ref": "common_types.json#/$defs/DataBinding"},
                          {"$ref": "common_types.json#/$defs/FunctionCall"}]}
  })");
  return defs;
}

// An unknown type name matches nothing, so a misspelt type in a schema refuses every value.
bool schemaTypeIs(const std::string& type, const nlohmann::json& v) {
  if (type == "object") return v.is_object();
  if (type == "array") return v.is_array();
  if (type == "string") return v.is_string();
  if (type == "number") return v.is_number();
  if (type == "integer") {
    // A float without a fraction also counts as an integer: 3.0 equals its truncation 3, while 3.5
    // does not.
    return v.is_number_integer() || (v.is_number_float() && v.get<double>() == static_cast<double>(
                                                                 static_cast<long long>(v.get<double>())));
  }
  if (type == "boolean") return v.is_boolean();
  if (type == "null") return v.is_null();
  return false;
}

// One run of the check. `root` is held by reference, so the schema must outlive the run; it stays
// the same at each depth because "#/$defs/" references start from it.
struct SchemaCheck {
  const nlohmann::ordered_json& root;
  std::string why;

  // Keeps the first reason and ignores later ones. It returns false so that a caller can record
  // the reason and fail in one statement.
  bool fail(const std::string& text) {
    if (why.empty()) why = text;
    return false;
  }

  // Returns null for any other form of reference and for a name that is not defined. What follows
  // the prefix is looked up as a single key, so "#/$defs/A/B" asks for a definition called "A/B",
  // not for B inside A.
  const nlohmann::ordered_json* resolve(const std::string& ref) {
    std::string name;
    const nlohmann::ordered_json* defs = nullptr;
    if (ref.compare(0, sizeof kCommonTypesRef - 1, kCommonTypesRef) == 0) {
      name = ref.substr(sizeof kCommonTypesRef - 1);
      defs = &schemaCommonTypes();
    } else if (ref.compare(0, 8, "#/$defs/") == 0) {
      name = ref.substr(8);
      auto d = root.find("$defs");
      if (d != root.end() && d->is_object()) defs = &*d;
    }
    if (!defs) return nullptr;
    auto it = defs->find(name);
    return it == defs->end() ? nullptr : &*it;
  }

  // Each keyword is tested by itself and one that is absent constrains nothing, so the value
  // passes when no test fails.
  bool check(const nlohmann::ordered_json& schema, const nlohmann::json& v, const std::string& at,
             int depth) {
    if (depth > kSchemaMaxDepth) return fail(at + ": schema nests too deep");
    if (schema.is_boolean()) return schema.get<bool>() || fail(at + ": not allowed");
    // A schema that is neither a boolean nor an object constrains nothing.
    if (!schema.is_object()) return true;
    if (auto ref = schema.find("$ref"); ref != schema.end() && ref->is_string()) {
      const auto* target = resolve(ref->get<std::string>());
      if (!target) return fail(at + ": unknown reference " + ref->get<std::string>());
      // There is no return on success: keywords beside the $ref still apply to the value.
      if (!check(*target, v, at, depth + 1)) return false;
    }
    if (auto type = schema.find("type"); type != schema.end()) {
      // Stays false when `type` is neither a string nor a list, so such a schema refuses the
      // value.
      bool ok = false;
      if (type->is_string()) ok = schemaTypeIs(type->get<std::string>(), v);
      if (type->is_array()) {
        for (const auto& t : *type) ok = ok || (t.is_string() && schemaTypeIs(t.get<std::string>(), v));
      }
      if (!ok) return fail(at + ": expected " + type->dump());
    }
    if (auto e = schema.find("enum"); e != schema.end() && e->is_array()) {
      bool ok = false;
      // The option is converted from ordered to plain JSON so that objects compare by content,
      // whatever the order of their keys.
      for (const auto& option : *e) ok = ok || nlohmann::json(option) == v;
      if (!ok) return fail(at + ": not one of " + e->dump());
    }
    // These keywords apply to objects alone. A string passes a schema that has only `required`; it
    // takes "type": "object" to refuse it.
    if (v.is_object()) {
      if (auto req = schema.find("required"); req != schema.end() && req->is_array()) {
        for (const auto& key : *req) {
          if (key.is_string() && !v.contains(key.get<std::string>())) {
            return fail(at + ": missing " + key.get<std::string>());
          }
        }
      }
      if (auto props = schema.find("properties"); props != schema.end() && props->is_object()) {
        for (const auto& [key, sub] : props->items()) {
          auto it = v.find(key);
          // An absent property is left to `required`, and keys of the value that the schema does
          // not name are accepted.
          if (it != v.end() && !check(sub, *it, at + "/" + key, depth + 1)) return false;
        }
      }
    }
    if (v.is_array()) {
      if (auto items = schema.find("items"); items != schema.end()) {
        for (std::size_t i = 0; i < v.size(); ++i) {
          // The index joins the path, so a failure reads like "/children/2: expected ...".
          if (!check(*items, v[i], at + "/" + std::to_string(i), depth + 1)) return false;
        }
      }
    }
    if (auto all = schema.find("allOf"); all != schema.end() && all->is_array()) {
      for (const auto& sub : *all) {
        if (!check(sub, v, at, depth + 1)) return false;
      }
    }
    if (auto one = schema.find("oneOf"); one != schema.end() && one->is_array()) {
      int matches = 0;
      for (const auto& sub : *one) {
        // Each alternative gets a checker of its own. With a shared one, the reason of a rejected
        // alternative would be kept as the first reason even when another alternative matches.
        SchemaCheck probe{root, {}};
        if (probe.check(sub, v, at, depth + 1)) ++matches;
      }
      // Exactly one match is needed. The value "hi" against DynamicString matches the string
      // alternative and fails both object ones, which gives 1 and passes.
      if (matches != 1) {
        return fail(at + (matches == 0 ? ": matches none of oneOf" : ": matches several of oneOf"));
      }
    }
    return true;
  }
};

}  // namespace

nlohmann::ordered_json describedType(const std::string& type, const std::string& description) {
  nlohmann::ordered_json o;
  o["type"] = type;
  o["description"] = description;
  return o;
}

std::string commonTypeRef(const std::string& name) { return kCommonTypesRef + name; }

bool schemaAccepts(const nlohmann::ordered_json& schema, const nlohmann::json& value,
                   std::string* why) {
  SchemaCheck c{schema, {}};
  const bool ok = c.check(schema, value, "", 0);
  // Written on success too, as an empty string, so an earlier reason does not linger in the
  // caller's variable.
  if (why) *why = c.why;
  return ok;
}

}  // namespace a2ui
