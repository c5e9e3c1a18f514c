/*
 * Picks single values out of the store's JSON answers and builds host addresses from bare domains.
 * Each level is checked for presence and type before it is entered, so an answer of another shape
 * gives none or an empty text.
 */
#include "features/files/object_store_answers.h"

#include <nlohmann/json.hpp>

#include "core/text/json_text.h"

namespace files {

namespace {

std::string withoutTrailingSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::string hostUrlOf(const std::string& domain) {
  if (domain.find("://") != std::string::npos) return withoutTrailingSlashes(domain);
  return "https://" + withoutTrailingSlashes(domain);
}

std::optional<RegionAnswer> readRegionAnswer(const std::string& body) {
  const auto doc = core::parseJson(body);
  if (!doc.is_object()) return std::nullopt;
  auto hosts = doc.find("hosts");
  // The empty test must precede [0], since indexing past the end of a const array is undefined.
  if (hosts == doc.end() || !hosts->is_array() || hosts->empty() || !(*hosts)[0].is_object()) {
    return std::nullopt;
  }
  const auto& region = (*hosts)[0];
  auto up = region.find("up");
  if (up == region.end() || !up->is_object()) return std::nullopt;
  auto domains = up->find("domains");
  if (domains == up->end() || !domains->is_array() || domains->empty() ||
      !(*domains)[0].is_string() || (*domains)[0].get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  RegionAnswer answer;
  answer.host = hostUrlOf((*domains)[0].get<std::string>());
  auto ttl = region.find("ttl");
  // A ttl that is zero, negative or not an integer is ignored; the host still counts.
  if (ttl != region.end() && ttl->is_number_integer() && ttl->get<std::int64_t>() > 0) {
    answer.ttlSeconds = ttl->get<std::int64_t>();
  }
  return answer;
}

std::string storeErrorText(const std::string& body) {
  const auto doc = core::parseJson(body);
  if (!doc.is_object()) return "";
  auto error = doc.find("error");
  return error != doc.end() && error->is_string() ? error->get<std::string>() : "";
}

}  // namespace files
