// File saver: "file_saver" channel with "saveFile" {name, bytes, ext, mimeType} -> the path
// written. Files go into the user's downloads folder (created when missing); a name already
// taken gets " (1)", " (2)", ... before its extension. Names are reduced to their last path
// component, so a name cannot write outside the folder. Failures answer the error
// "save_failed" with the system's reason ("open failed: EACCES (Permission denied)").
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"

namespace plugins {

inline constexpr const char* kFileSaverChannel = "file_saver";

class FileSaverPlugin {
 public:
  // `directory` "" means the downloads folder of the user.
  FileSaverPlugin(std::shared_ptr<engine::Messenger> messenger, std::string directory = "");

  static std::string downloadsDirectory();
  // Writes the bytes; returns the path, or "" with `error` set.
  static std::string save(const std::string& directory, const std::string& name,
                          const std::string& ext, const engine::Bytes& bytes, std::string& error);

 private:
  engine::MethodChannel channel_;
  std::string directory_;
};

void fileSaverPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
