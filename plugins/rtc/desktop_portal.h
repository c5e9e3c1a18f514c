// Screen casts through the desktop portal (org.freedesktop.portal.ScreenCast on the session
// bus), for displays other than X11, where a program may not read the screen itself.
//
// Each kind the portal offers is one source, "portal:screen" or "portal:window", without a
// thumbnail: what is shared is chosen in the portal's own dialog when the source is opened.
// Opening runs CreateSession, SelectSources, Start (each answered by a Response signal on
// its request object) and OpenPipeWireRemote; the cast is the PipeWire node of the first
// stream and the fd of the PipeWire connection, read by pipewiresrc. Nothing is persisted
// or restored. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugins/rtc/desktop_sources.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

namespace plugins::rtc {

// An opened cast: owns the PipeWire fd and the portal session, both closed when it goes.
class PortalCast {
 public:
  PortalCast(GDBusConnection* bus, std::string session, int fd, std::uint32_t node);
  ~PortalCast();
  PortalCast(const PortalCast&) = delete;
  PortalCast& operator=(const PortalCast&) = delete;

  const std::string& session() const { return session_; }
  int fd() const { return fd_; }
  std::uint32_t node() const { return node_; }

 private:
  GDBusConnection* bus_;
  std::string session_;
  int fd_;
  std::uint32_t node_;
};

// The capture pipeline's source part for `cast`; built from numbers only.
std::string portalSourceDescription(const PortalCast& cast, int frameRate);

class DesktopPortal {
 public:
  using Sources =
      std::function<void(bool ok, std::vector<DesktopSourceInfo> sources, std::string why)>;
  using Opened = std::function<void(std::shared_ptr<PortalCast> cast, std::string why)>;

  DesktopPortal();
  ~DesktopPortal();
  DesktopPortal(const DesktopPortal&) = delete;
  DesktopPortal& operator=(const DesktopPortal&) = delete;

  static bool isPortalSource(const std::string& id);

  // The sources of `types` the portal offers; fails when there is no portal.
  void sources(std::vector<std::string> types, Sources done);
  // Asks the portal for a cast of the source's kind; `done` is not called once this is gone.
  void open(const std::string& sourceId, Opened done);

  struct Flow;

 private:
  void withBus(std::function<void(GDBusConnection*, std::string why)> next);

  GCancellable* cancel_;
  GDBusConnection* bus_ = nullptr;  // one connection for every session of this engine
  std::shared_ptr<bool> alive_;
  std::set<std::shared_ptr<Flow>> flows_;
};

}  // namespace plugins::rtc
