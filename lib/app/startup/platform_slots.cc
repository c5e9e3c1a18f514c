#include "app/startup/platform_slots.h"

namespace app {

namespace {
VideoBackendRegistrar& registrar() {
  static VideoBackendRegistrar r;
  return r;
}
}  // namespace

void setVideoBackendRegistrar(VideoBackendRegistrar r) { registrar() = std::move(r); }

void registerVideoBackend() {
  if (registrar()) registrar()({"windows", "linux"});
}

}  // namespace app
