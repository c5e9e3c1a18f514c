#include "core/prefs/atomic_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace core {

namespace {
std::function<void()> gHook;

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }
}  // namespace

void setAtomicWriteHookForTest(std::function<void()> hook) { gHook = std::move(hook); }

std::string writeFileAtomically(const std::string& path, const std::string& contents, mode_t mode) {
  std::string tmp = path + ".XXXXXX";
  int fd = g_mkstemp_full(tmp.data(), O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return errnoText("cannot create " + tmp);
  // g_mkstemp_full honours the umask; make the mode exact.
  if (fchmod(fd, mode) != 0) {
    std::string err = errnoText("cannot set the mode of " + tmp);
    close(fd);
    unlink(tmp.c_str());
    return err;
  }
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string err = errnoText("cannot write " + tmp);
      close(fd);
      unlink(tmp.c_str());
      return err;
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) {
    std::string err = errnoText("cannot sync " + tmp);
    close(fd);
    unlink(tmp.c_str());
    return err;
  }
  close(fd);
  if (gHook) gHook();
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    std::string err = errnoText("cannot rename " + tmp);
    unlink(tmp.c_str());
    return err;
  }
  gchar* dir = g_path_get_dirname(path.c_str());
  int dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  g_free(dir);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return "";
}

}  // namespace core
