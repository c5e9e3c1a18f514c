#include "ui/sticker/tgs_decode.h"

#include <zlib.h>

#include <nlohmann/json.hpp>

#include "core/text/json_text.h"

namespace ui {

namespace {

constexpr int kGzipWindowBits = 15 + 16;  // zlib: 15-bit window, gzip wrapper only
constexpr std::size_t kChunk = 64 * 1024;

// Assets with a path and no inline data ("data:..." or "e": 1) lose their file reference.
void dropFileAssets(nlohmann::ordered_json& doc) {
  auto assets = doc.find("assets");
  if (assets == doc.end() || !assets->is_array()) return;
  for (auto& asset : *assets) {
    if (!asset.is_object()) continue;
    auto p = asset.find("p");
    if (p == asset.end() || !p->is_string()) continue;
    const bool inlineData =
        p->get<std::string>().rfind("data:", 0) == 0 || (asset.contains("e") && asset["e"] == 1);
    if (inlineData) continue;
    asset["p"] = "";
    asset["u"] = "";
  }
}

}  // namespace

bool isGzip(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

std::string gunzipCapped(const std::string& bytes, std::size_t cap) {
  z_stream zs{};
  if (inflateInit2(&zs, kGzipWindowBits) != Z_OK) throw StickerDecodeError("zlib init failed");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[kChunk];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof buffer;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      throw StickerDecodeError(std::string("broken gzip data: ") + (zs.msg ? zs.msg : "error"));
    }
    const std::size_t produced = sizeof buffer - zs.avail_out;
    if (out.size() + produced > cap) {
      inflateEnd(&zs);
      throw StickerDecodeError("sticker larger than " + std::to_string(cap) +
                               " bytes when decompressed");
    }
    out.append(buffer, produced);
    if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
      inflateEnd(&zs);
      throw StickerDecodeError("truncated gzip data");
    }
  }
  inflateEnd(&zs);
  return out;
}

std::string stickerDocument(const std::string& fileBytes, std::size_t cap) {
  std::string text;
  if (isGzip(fileBytes)) {
    text = gunzipCapped(fileBytes, cap);
  } else {
    if (fileBytes.size() > cap) {
      throw StickerDecodeError("sticker larger than " + std::to_string(cap) + " bytes");
    }
    text = fileBytes;
  }
  nlohmann::ordered_json doc = core::parseOrderedJson(text);
  if (doc.is_discarded() || !doc.is_object()) throw StickerDecodeError("not a Lottie document");
  dropFileAssets(doc);
  return core::dumpJson(doc);
}

}  // namespace ui
