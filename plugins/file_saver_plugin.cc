#include "plugins/file_saver_plugin.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plugins {

namespace {

constexpr int kMaxNameTries = 1000;
constexpr int kDirectoryMode = 0755;
constexpr int kFileMode = 0644;

std::string errnoText(int code) {
  const char* name = code == ENOENT    ? "ENOENT"
                     : code == EACCES  ? "EACCES"
                     : code == ENOSPC  ? "ENOSPC"
                     : code == EROFS   ? "EROFS"
                     : code == ENOTDIR ? "ENOTDIR"
                                       : "EIO";
  return std::string("open failed: ") + name + " (" + std::strerror(code) + ")";
}

// The last component of `name`, without characters that cannot be in a file name.
std::string safeName(const std::string& name) {
  gchar* base = g_path_get_basename(name.empty() ? "file" : name.c_str());
  std::string s = base;
  g_free(base);
  if (s == "." || s == ".." || s == "/" || s.empty()) s = "file";
  return s;
}

std::string candidate(const std::string& dir, const std::string& base, const std::string& ext,
                      int n) {
  std::string name = base;
  if (n > 0) name += " (" + std::to_string(n) + ")";
  if (!ext.empty()) name += "." + ext;
  return dir + "/" + name;
}

}  // namespace

std::string FileSaverPlugin::downloadsDirectory() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir && *dir) return dir;
  return std::string(g_get_home_dir()) + "/Downloads";
}

std::string FileSaverPlugin::save(const std::string& directory, const std::string& name,
                                  const std::string& ext, const engine::Bytes& bytes,
                                  std::string& error) {
  if (g_mkdir_with_parents(directory.c_str(), kDirectoryMode) != 0) {
    error = errnoText(errno);
    return "";
  }
  const std::string base = safeName(name);
  const std::string extension = ext.empty() ? "" : safeName(ext);
  for (int n = 0; n < kMaxNameTries; ++n) {
    const std::string path = candidate(directory, base, extension, n);
    // O_EXCL: never overwrite a file that is there, even one created meanwhile.
    const int fd = g_open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = errnoText(errno);
      return "";
    }
    size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t w = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (w < 0) {
        if (errno == EINTR) continue;
        error = errnoText(errno);
        ::close(fd);
        g_unlink(path.c_str());
        return "";
      }
      written += static_cast<size_t>(w);
    }
    if (::close(fd) != 0) {
      error = errnoText(errno);
      g_unlink(path.c_str());
      return "";
    }
    return path;
  }
  error = errnoText(EEXIST);
  return "";
}

FileSaverPlugin::FileSaverPlugin(std::shared_ptr<engine::Messenger> messenger,
                                 std::string directory)
    : channel_(std::move(messenger), kFileSaverChannel, engine::Side::Platform),
      directory_(std::move(directory)) {
  channel_.setMethodCallHandler([this](const engine::MethodCall& call,
                                       std::shared_ptr<engine::Responder> r) {
    if (call.method != "saveFile") {
      r->notImplemented();
      return;
    }
    const engine::Value& args = call.arguments;
    if (!args.isMap() || !args["bytes"].isBytes()) {
      r->error("bad_arguments", "saveFile needs name, bytes, ext and mimeType");
      return;
    }
    std::string error;
    const std::string dir = directory_.empty() ? downloadsDirectory() : directory_;
    const std::string path =
        save(dir, args["name"].isString() ? args["name"].asString() : "",
             args["ext"].isString() ? args["ext"].asString() : "", args["bytes"].asBytes(), error);
    if (path.empty()) {
      r->error("save_failed", error);
    } else {
      r->success(path);
    }
  });
}

void fileSaverPluginRegister(engine::Registrar& registrar) {
  registrar.keepAlive(std::make_shared<FileSaverPlugin>(registrar.messenger()));
}

}  // namespace plugins
