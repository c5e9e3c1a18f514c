#include "core/config/media_urls.h"

#include <glib.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/config/media_config.h"
#include "core/config/settings.h"

namespace core {

namespace {

constexpr const char* kGifEnding = "gif";
constexpr const char* kGifStillJpg = "?imageView2/2/format/jpg";
constexpr const char* kThumbnailCommand = "imageView2/2";
constexpr const char* kImageViewQuery = "?imageView2";
constexpr const char* kStillPngAfterCommand = "/format/png";
constexpr const char* kStillPngCommand = "?imageView2/2/format/png";
constexpr const char* kDefaultAvatarPath = "/FpUbWjatCCCAaU-MYq0xCzhbD1B0";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decodeComponent(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hexDigit(text[i + 1]);
      const int lo = hexDigit(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) return std::nullopt;
  return out;
}

std::string encodeComponent(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

void setParameter(QueryPairs& pairs, std::string name, std::string value) {
  for (auto& [n, v] : pairs) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  pairs.emplace_back(std::move(name), std::move(value));
}

std::optional<QueryPairs> splitQuery(const std::string& query) {
  QueryPairs pairs;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string element = query.substr(start, end - start);
    const std::size_t eq = element.find('=');
    if (eq == std::string::npos) {
      if (!element.empty()) {
        auto name = decodeComponent(element);
        if (!name) return std::nullopt;
        setParameter(pairs, std::move(*name), "");
      }
    } else if (eq != 0) {  // "=value" has no name and is dropped
      auto name = decodeComponent(element.substr(0, eq));
      auto value = decodeComponent(element.substr(eq + 1));
      if (!name || !value) return std::nullopt;
      setParameter(pairs, std::move(*name), std::move(*value));
    }
    start = end + 1;
  }
  return pairs;
}

std::string dimension(double v) { return std::to_string(std::llround(v)); }

bool usable(const std::optional<double>& v) { return v && std::isfinite(*v); }

struct Origin {
  std::string scheme;
  std::string host;
  int port = -1;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_SCHEME_NORMALIZE, nullptr);
  if (!uri) return std::nullopt;
  std::optional<Origin> out;
  if (const char* host = g_uri_get_host(uri); host && *host) {
    gchar* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
    gchar* lowHost = g_ascii_strdown(host, -1);
    out = Origin{scheme, lowHost, g_uri_get_port(uri)};
    g_free(scheme);
    g_free(lowHost);
  }
  g_uri_unref(uri);
  return out;
}

}  // namespace

HeaderMap refererHeaders() { return {{"Referer", settings().webSiteOrigin}}; }

std::string imageUrlForKey(const std::string& key) { return cdnBases().image + key; }

std::string thumbnailUrlForKey(const std::string& key) {
  if (lastDotPart(key) == kGifEnding) return cdnBases().image + key + kGifStillJpg;
  return imageUrlForKey(key);
}

std::string lastDotPart(const std::string& url) {
  const std::size_t dot = url.rfind('.');
  return dot == std::string::npos ? url : url.substr(dot + 1);
}

std::string appendQueryKey(const std::string& url, const std::string& key) {
  if (url.empty()) return "";
  std::string rest = url;
  std::string fragment;
  if (const std::size_t hash = rest.find('#'); hash != std::string::npos) {
    fragment = rest.substr(hash);
    rest.resize(hash);
  }
  std::string query;
  if (const std::size_t mark = rest.find('?'); mark != std::string::npos) {
    query = rest.substr(mark + 1);
    rest.resize(mark);
  }
  auto pairs = splitQuery(query);
  if (!pairs) return "";
  setParameter(*pairs, key, "");

  std::string out = rest + "?";
  bool first = true;
  for (const auto& [name, value] : *pairs) {
    if (!first) out += '&';
    first = false;
    out += encodeComponent(name);
    if (!value.empty()) {
      out += '=';
      out += encodeComponent(value);
    }
  }
  return out + fragment;
}

std::string thumbnailSuffix(const std::string& url, std::optional<double> processingWidth,
                            std::optional<double> processingHeight, std::optional<double> width,
                            std::optional<double> height, double scale) {
  const std::string base = kThumbnailCommand;
  std::string command;
  if (usable(processingWidth) && usable(processingHeight) && *processingWidth != 0 &&
      *processingHeight != 0) {
    command = base + "/w/" + dimension(*processingWidth) + "/h/" + dimension(*processingHeight);
  } else if (usable(width) && usable(height)) {
    command = base + "/w/" + dimension(*width * scale) + "/h/" + dimension(*height * scale);
  } else if (usable(height)) {
    command = base + "/h/" + dimension(*height * scale);
  } else if (usable(width)) {
    command = base + "/w/" + dimension(*width * scale);
  } else {
    return url;
  }
  return appendQueryKey(url, command);
}

std::string stillFrameUrl(const std::string& url) {
  if (url.find(kImageViewQuery) != std::string::npos) return url + kStillPngAfterCommand;
  return url + kStillPngCommand;
}

std::string defaultAvatarUrl() {
  // The base's scheme and authority as written, without its path.
  const std::string& base = cdnBases().image;
  const std::size_t scheme = base.find("://");
  const std::size_t pathStart =
      scheme == std::string::npos ? std::string::npos : base.find('/', scheme + 3);
  return base.substr(0, pathStart) + kDefaultAvatarPath;
}

bool isImageCdnAddress(const std::string& url) {
  const auto cdn = originOf(cdnBases().image);
  const auto given = originOf(url);
  return cdn && given && *cdn == *given;
}

}  // namespace core
