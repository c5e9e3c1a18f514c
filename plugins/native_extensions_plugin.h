// Native extensions, clipboard part: "native_extensions" channel with
// "setClipboardText" {text} -> null, "getClipboardText" -> text ("" when the clipboard holds
// none) and "setClipboardImage" {bytes (a picture; other formats become PNG), name (optional)} ->
// null: one "image/png" item (and the name under FILE_NAME), on the desktop's CLIPBOARD selection.
// Reading typed data: "getClipboardFormats" -> the offered ones of "text/uri-list",
// "text/plain", "image/gif", "image/png", "image/jpeg" (that order), and
// "getClipboardData" {format} -> for "text/plain" its text, for the others
// {bytes, suggestedName (images only)}; null when the owner gives nothing. Both answer
// once the clipboard's owner has.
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
