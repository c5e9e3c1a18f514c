// What the object store's JSON answers say, read without any request or widget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace files {

// The first upload host of a region query's answer ("hosts"[0]."up"."domains"[0]) as an
// address, and its time-to-live when the answer gives a positive one.
struct RegionAnswer {
  std::string host;
  std::optional<std::int64_t> ttlSeconds;
};

// None when the answer names no upload host.
std::optional<RegionAnswer> readRegionAnswer(const std::string& body);

// "https://" + domain unless the domain names its scheme; trailing slashes dropped.
std::string hostUrlOf(const std::string& domain);

// The store's "error" text of a failed answer, "" when it gives none.
std::string storeErrorText(const std::string& body);

}  // namespace files
