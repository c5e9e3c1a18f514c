// Native extensions, clipboard part: "native_extensions" channel with
// "setClipboardText" {text} -> null, "getClipboardText" -> text ("" when the clipboard holds
// none) and "setClipboardImage" {bytes: PNG} -> null, on the desktop's CLIPBOARD selection.
#pragma once

#include <memory>

#include "engine/engine.h"

namespace plugins {

inline constexpr const char* kNativeExtensionsChannel = "native_extensions";

class NativeExtensionsPlugin {
 public:
  explicit NativeExtensionsPlugin(std::shared_ptr<engine::Messenger> messenger);

 private:
  engine::MethodChannel channel_;
};

void nativeExtensionsPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
