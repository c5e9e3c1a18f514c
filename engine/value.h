// The value type that crosses method channels: null, bool, int64, double, string,
// bytes, list or map, like the engine's standard codec.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class Value;
using ValueList = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;
using Bytes = std::vector<std::uint8_t>;

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Value(T i) : v_(static_cast<std::int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(Bytes b) : v_(std::move(b)) {}
  Value(ValueList l) : v_(std::move(l)) {}
  Value(ValueMap m) : v_(std::move(m)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool isBool() const { return std::holds_alternative<bool>(v_); }
  bool isInt() const { return std::holds_alternative<std::int64_t>(v_); }
  bool isDouble() const { return std::holds_alternative<double>(v_); }
  bool isNumber() const { return isInt() || isDouble(); }
  bool isString() const { return std::holds_alternative<std::string>(v_); }
  bool isBytes() const { return std::holds_alternative<Bytes>(v_); }
  bool isList() const { return std::holds_alternative<ValueList>(v_); }
  bool isMap() const { return std::holds_alternative<ValueMap>(v_); }

  // Lenient readers: a value of another kind gives the fallback (numbers convert).
  bool asBool(bool fallback = false) const;
  std::int64_t asInt(std::int64_t fallback = 0) const;
  double asDouble(double fallback = 0) const;
  const std::string& asString() const;
  const Bytes& asBytes() const;
  const ValueList& asList() const;
  const ValueMap& asMap() const;

  // Map lookup; null when this is no map or the key is absent.
  const Value& operator[](const std::string& key) const;
  bool has(const std::string& key) const;

  bool operator==(const Value& other) const = default;

  // Readable form for logs and test failures.
  std::string debugString() const;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, ValueList, ValueMap>
      v_;
};

}  // namespace engine
