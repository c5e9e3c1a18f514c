#include "ui/platform/file_saver.h"

#include "core/channels/platform_channel.h"

namespace ui {

core::Task<SaveResult> saveFile(std::string name, std::vector<std::uint8_t> bytes, std::string ext,
                                std::string mimeType) {
  engine::Value args = engine::ValueMap{{"name", std::move(name)},
                                        {"bytes", engine::Bytes(std::move(bytes))},
                                        {"ext", std::move(ext)},
                                        {"mimeType", std::move(mimeType)}};
  SaveResult result;
  try {
    auto call = core::invokePlatform(kFileSaverChannel, "saveFile", std::move(args));
    engine::Value v = co_await std::move(call);
    result.ok = v.isString() && !v.asString().empty();
    result.path = result.ok ? v.asString() : "";
    if (!result.ok) result.error = "Something went wrong";
  } catch (const core::PlatformError& e) {
    result.error = e.what();
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  co_return result;
}

}  // namespace ui
