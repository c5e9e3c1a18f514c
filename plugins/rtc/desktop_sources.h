// The screens and windows that can be shared, with their thumbnails, for the WebRTC
// engine's "getDesktopSources" / "updateDesktopSources" and its display capture.
//
// Under X11: screens are the display's monitors (as the screen enumeration plugin reads
// them, ids "screen:<index>"), windows the window manager's _NET_CLIENT_LIST (ids
// "window:<xid>") named by _NET_WM_NAME or WM_NAME. The enumeration, the image grabs,
// scaling and PNG encoding run on one worker thread over its own XCB connection; results
// come back to the main loop, where an update is compared with the sources known of its
// kinds and the differences go out as events:
//   "desktopSourceAdded" {source}, "desktopSourceRemoved" {sourceId},
//   "desktopSourceNameChanged" {sourceId, name},
//   "desktopSourceThumbnailChanged" {sourceId, thumbnail}
// source: {id, name, type "screen" | "window", thumbnail (PNG bytes) | absent}.
// Without X11, the desktop portal's screen casts (plugins/rtc/desktop_portal.h), when there
// is a portal. Main thread, but for the worker.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/value.h"

typedef struct _GThreadPool GThreadPool;

namespace plugins::rtc {

class DesktopPortal;
class PortalCast;

inline constexpr int kThumbnailWidth = 320;
inline constexpr int kThumbnailHeight = 180;

struct DesktopSourceInfo {
  std::string id;
  std::string name;
  std::string type;  // "screen" or "window"
  engine::Bytes thumbnail;
  engine::Value toValue() const;
};

// An area of the X screen (device pixels) or a window to capture.
struct CaptureTarget {
  int x = 0, y = 0, width = 0, height = 0;
  unsigned window = 0;  // 0: the area of the root window
};

class DesktopSources {
 public:
  using EventSink = std::function<void(engine::ValueMap)>;
  using Reply = std::function<void(bool ok, engine::Value value, std::string error)>;

  explicit DesktopSources(EventSink events);
  ~DesktopSources();
  DesktopSources(const DesktopSources&) = delete;
  DesktopSources& operator=(const DesktopSources&) = delete;

  // The sources of `types`; they become the known sources of those kinds.
  void get(std::vector<std::string> types, Reply reply);
  // Enumerates again; differences from the known sources go out as events.
  void update(std::vector<std::string> types, Reply reply);

  // What to capture for a source id; false with `why` for an id that names no source.
  static bool targetOf(const std::string& id, CaptureTarget& target, std::string& why);
  // The portal's sources, offered only without X11: `opened` gets the cast, or null and why.
  static bool isPortalSource(const std::string& id);
  void openCast(const std::string& id,
                std::function<void(std::shared_ptr<PortalCast>, std::string why)> opened);

 private:
  struct Job;
  struct Shared;
  void run(std::vector<std::string> types, bool update, Reply reply);
  void apply(const std::vector<std::string>& types, std::vector<DesktopSourceInfo> found,
             bool update);
  // Applies what an enumeration found and answers it.
  void answer(const std::vector<std::string>& types, std::vector<DesktopSourceInfo> found,
              bool update, const Reply& reply);

  EventSink events_;
  std::shared_ptr<Shared> shared_;
  GThreadPool* pool_ = nullptr;
  std::unique_ptr<DesktopPortal> portal_;
  // Known sources by kind, in enumeration order.
  std::map<std::string, std::vector<DesktopSourceInfo>> known_;
};

}  // namespace plugins::rtc
