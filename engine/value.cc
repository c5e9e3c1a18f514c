#include "engine/value.h"

#include <sstream>

namespace engine {

namespace {
const std::string kEmptyString;
const Bytes kEmptyBytes;
const ValueList kEmptyList;
const ValueMap kEmptyMap;
const Value kNull;
}  // namespace

bool Value::asBool(bool fallback) const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  return fallback;
}

std::int64_t Value::asInt(std::int64_t fallback) const {
  if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  if (auto* d = std::get_if<double>(&v_)) return static_cast<std::int64_t>(*d);
  return fallback;
}

double Value::asDouble(double fallback) const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  return fallback;
}

const std::string& Value::asString() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  return kEmptyString;
}

const Bytes& Value::asBytes() const {
  if (auto* b = std::get_if<Bytes>(&v_)) return *b;
  return kEmptyBytes;
}

const ValueList& Value::asList() const {
  if (auto* l = std::get_if<ValueList>(&v_)) return *l;
  return kEmptyList;
}

const ValueMap& Value::asMap() const {
  if (auto* m = std::get_if<ValueMap>(&v_)) return *m;
  return kEmptyMap;
}

const Value& Value::operator[](const std::string& key) const {
  const auto& m = asMap();
  auto it = m.find(key);
  return it == m.end() ? kNull : it->second;
}

bool Value::has(const std::string& key) const { return asMap().count(key) > 0; }

std::string Value::debugString() const {
  std::ostringstream out;
  struct Printer {
    std::ostringstream& out;
    void operator()(std::monostate) { out << "null"; }
    void operator()(bool b) { out << (b ? "true" : "false"); }
    void operator()(std::int64_t i) { out << i; }
    void operator()(double d) { out << d; }
    void operator()(const std::string& s) { out << '"' << s << '"'; }
    void operator()(const Bytes& b) { out << "bytes[" << b.size() << "]"; }
    void operator()(const ValueList& l) {
      out << '[';
      for (size_t i = 0; i < l.size(); ++i) out << (i ? ", " : "") << l[i].debugString();
      out << ']';
    }
    void operator()(const ValueMap& m) {
      out << '{';
      bool first = true;
      for (const auto& [k, v] : m) {
        out << (first ? "" : ", ") << k << ": " << v.debugString();
        first = false;
      }
      out << '}';
    }
  };
  std::visit(Printer{out}, v_);
  return out.str();
}

}  // namespace engine
