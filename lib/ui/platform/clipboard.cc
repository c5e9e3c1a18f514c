#include "ui/platform/clipboard.h"

#include <algorithm>

#include "core/async/worker.h"
#include "core/channels/platform_channel.h"
#include "core/log/log.h"
#include "core/text/utf8.h"

namespace ui {

core::Task<bool> copyText(std::string text) {
  engine::Value args = engine::ValueMap{{"text", std::move(text)}};
  try {
    auto call = core::invokePlatform(kNativeExtensionsChannel, "setClipboardText", std::move(args));
    co_await std::move(call);
    co_return true;
  } catch (const std::exception& e) {
    core::appLog(std::string("clipboard: ") + e.what());
    co_return false;
  }
}

core::Task<bool> copyPngImage(std::string png, std::string suggestedName) {
  engine::Value args = engine::ValueMap{
      {"bytes", engine::Bytes(png.begin(), png.end())}, {"name", std::move(suggestedName)}};
  try {
    auto call = core::invokePlatform(kNativeExtensionsChannel, "setClipboardImage", std::move(args));
    co_await std::move(call);
    co_return true;
  } catch (const std::exception& e) {
    core::appLog(std::string("clipboard: ") + e.what());
    co_return false;
  }
}

core::Task<std::string> readClipboardText() {
  try {
    auto call = core::invokePlatform(kNativeExtensionsChannel, "getClipboardText");
    engine::Value v = co_await std::move(call);
    co_return v.isString() ? core::validText(v.asString()) : std::string();
  } catch (const std::exception& e) {
    core::appLog(std::string("clipboard: ") + e.what());
    co_return std::string();
  }
}

const char* clipboardType(ClipboardFormat format) {
  switch (format) {
    case ClipboardFormat::fileUri:
      return "text/uri-list";
    case ClipboardFormat::plainText:
      return "text/plain";
    case ClipboardFormat::gif:
      return "image/gif";
    case ClipboardFormat::png:
      return "image/png";
    case ClipboardFormat::jpeg:
      return "image/jpeg";
  }
  return "text/plain";
}

bool ClipboardReader::canProvide(ClipboardFormat format) const {
  return std::find(offered_.begin(), offered_.end(), format) != offered_.end();
}

core::Task<std::optional<ClipboardData>> ClipboardReader::read(ClipboardFormat format) const {
  if (!read_ || !canProvide(format)) co_return std::nullopt;
  auto reading = read_(format);
  co_return co_await std::move(reading);
}

namespace {

constexpr ClipboardFormat kClipboardFormatOrder[] = {
    ClipboardFormat::fileUri, ClipboardFormat::plainText, ClipboardFormat::gif,
    ClipboardFormat::png, ClipboardFormat::jpeg};

core::Task<std::optional<ClipboardData>> readFromPlugin(ClipboardFormat format) {
  try {
    engine::Value args = engine::ValueMap{{"format", std::string(clipboardType(format))}};
    auto call = core::invokePlatform(kNativeExtensionsChannel, "getClipboardData", std::move(args));
    engine::Value v = co_await std::move(call);
    if (format == ClipboardFormat::plainText) {
      if (!v.isString()) co_return std::nullopt;
      co_return ClipboardData{core::validText(v.asString()), ""};
    }
    if (!v.isMap() || !v["bytes"].isBytes()) co_return std::nullopt;
    // A picture may be tens of megabytes: copied into its text on a worker, and freed there.
    auto toData = [v = std::move(v)] {
      const engine::Bytes& bytes = v["bytes"].asBytes();
      ClipboardData data;
      data.bytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (v["suggestedName"].isString()) data.suggestedName = v["suggestedName"].asString();
      return data;
    };
    auto converting = core::runOnWorker(std::move(toData));
    co_return co_await std::move(converting);
  } catch (const std::exception& e) {
    core::appLog(std::string("clipboard: ") + e.what());
    co_return std::nullopt;
  }
}

}  // namespace

core::Task<std::optional<ClipboardReader>> openClipboardReader() {
  std::vector<ClipboardFormat> offered;
  try {
    auto call = core::invokePlatform(kNativeExtensionsChannel, "getClipboardFormats");
    engine::Value v = co_await std::move(call);
    if (!v.isList()) co_return std::nullopt;
    for (ClipboardFormat format : kClipboardFormatOrder) {
      for (const engine::Value& type : v.asList()) {
        if (type.isString() && type.asString() == clipboardType(format)) {
          offered.push_back(format);
          break;
        }
      }
    }
  } catch (const std::exception& e) {
    core::appLog(std::string("clipboard: ") + e.what());
    co_return std::nullopt;
  }
  co_return ClipboardReader(std::move(offered), &readFromPlugin);
}

}  // namespace ui
