// Addresses of stored media and the object store's processing commands.
//
//   core::imageUrlForKey("ab/cd.png")        -> image CDN base + "ab/cd.png"
//   core::thumbnailUrlForKey("ab/cd.gif")    -> ... + "?imageView2/2/format/jpg" (a still)
//   core::thumbnailSuffix(url, {}, {}, 100, 50, 2)  -> url + "?imageView2%2F2%2Fw%2F200%2Fh%2F100"
//
// Every request for stored media (images, stickers, videos, the HEAD probe, downloads)
// sends refererHeaders(); the CDN refuses requests without it. The image base is the live
// one of cdnBases(), which the server's distribution answer may replace. Pure text
// operations: none of them fails.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace core {

using HeaderMap = std::map<std::string, std::string>;

// {"Referer": the web site's origin}.
HeaderMap refererHeaders();

// The image CDN base followed by the key, joined as they are.
std::string imageUrlForKey(const std::string& key);
// A GIF key (last "."-part exactly "gif") gets the still-JPEG command; others as above.
std::string thumbnailUrlForKey(const std::string& key);

// The text after the last "." (the whole text when it has none).
std::string lastDotPart(const std::string& url);

// The object store's commands, added with appendQueryKey.
inline constexpr const char* kAvinfoCommand = "avinfo";
inline constexpr const char* kVideoFirstFrameCommand = "vframe/jpg/offset/0/w/420";

// `url` with `key` added to its query as a name without value. Existing parameters are
// kept (one value per name, in order of first appearance) and everything is written in
// query-component encoding ("/" as %2F, a blank as "+"). "" for an empty URL or a query
// with a broken %-escape.
std::string appendQueryKey(const std::string& url, const std::string& key);

// The thumbnail command of mode 2: the processing size when both sides are given and not
// 0, else the drawn size times scale (one side or both), else the URL unchanged.
std::string thumbnailSuffix(const std::string& url, std::optional<double> processingWidth,
                            std::optional<double> processingHeight, std::optional<double> width,
                            std::optional<double> height, double scale = 1);

// A GIF's first frame as PNG: "/format/png" after an existing "?imageView2" command, else
// "?imageView2/2/format/png".
std::string stillFrameUrl(const std::string& url);

// The service's default avatar, on the image CDN host.
std::string defaultAvatarUrl();

// Whether `url` lies on the image CDN host: same scheme, host and port as the image base.
bool isImageCdnAddress(const std::string& url);

}  // namespace core
