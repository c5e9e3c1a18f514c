#include "golden_cases.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace prototest {
namespace {

std::vector<GoldenCase> load() {
  std::ifstream in(PROTO_GOLDEN_CASES_FILE);
  if (!in) throw std::runtime_error("cannot open " PROTO_GOLDEN_CASES_FILE);
  const auto json = nlohmann::json::parse(in);
  std::vector<GoldenCase> cases;
  for (const auto& c : json.at("cases")) {
    cases.push_back(
        {c.at("name"), c.at("type"), c.at("text"), fromHex(c.at("bytes").get<std::string>())});
  }
  return cases;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::invalid_argument(std::string("not a hex digit: ") + c);
}

}  // namespace

const std::vector<GoldenCase>& goldenCases() {
  static const std::vector<GoldenCase> cases = load();
  return cases;
}

const GoldenCase& goldenCase(std::string_view name) {
  for (const auto& c : goldenCases()) {
    if (c.name == name) return c;
  }
  throw std::out_of_range("no golden case " + std::string(name));
}

std::string fromHex(std::string_view hex) {
  std::string digits;
  for (char c : hex) {
    if (c != ' ' && c != '|') digits += c;
  }
  if (digits.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
  std::string bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    bytes += static_cast<char>(hexDigit(digits[i]) * 16 + hexDigit(digits[i + 1]));
  }
  return bytes;
}

std::string toHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xf];
  }
  return hex;
}

}  // namespace prototest
