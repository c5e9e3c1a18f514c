#include "ui/platform/clipboard.h"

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

}  // namespace ui
