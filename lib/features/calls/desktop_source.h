// The desktop capture of the WebRTC engine as the calls see it: the screens and windows
// that can be shared, as shared records with change streams.
//
//   auto sources = co_await DesktopCapturer::instance().getSources({SourceType::Window});
//   auto sub = sources[0]->nameChanges.listen([](const std::string& name) { ... });
//
// Each answer to getSources gives new records and the capturer forgets the old ones; the
// engine's change events reach the records of the latest answer (and those added since),
// looked up by id: the record is changed first, then the change is sent, so a listener
// that reads the record sees the new value. All streams deliver synchronously. Main loop
// only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/listener_list.h"
#include "core/state/subscription.h"
#include "engine/value.h"

namespace calls {

// A broadcast stream that delivers synchronously to the listeners present.
template <class T>
class Broadcast {
 public:
  core::Subscription listen(std::function<void(const T&)> listener) {
    return listeners_->add(std::move(listener));
  }
  void add(const T& value) { listeners_->notify(std::make_shared<const T>(value)); }
  std::size_t listenerCount() const { return listeners_->size(); }

 private:
  std::shared_ptr<core::detail::ListenerList<T>> listeners_ =
      std::make_shared<core::detail::ListenerList<T>>();
};

enum class SourceType { Screen, Window };
const char* sourceTypeName(SourceType type);
// The engine's "type": "window" gives a window, anything else a screen.
SourceType sourceTypeOf(const std::string& name);

struct DesktopSource {
  std::string id;
  std::string name;
  SourceType type = SourceType::Screen;
  std::optional<engine::Bytes> thumbnail;  // encoded picture; none until the engine sent one
  Broadcast<std::string> nameChanges;
  Broadcast<engine::Bytes> thumbnailChanges;

  static std::shared_ptr<DesktopSource> fromValue(const engine::Value& v);
};
using DesktopSourcePtr = std::shared_ptr<DesktopSource>;

class DesktopCapturer {
 public:
  static DesktopCapturer& instance();

  // "getDesktopSources" with the kinds' names as "types".
  core::Task<std::vector<DesktopSourcePtr>> getSources(std::vector<SourceType> types);
  // "updateDesktopSources": the differences come back on the streams below.
  core::Task<void> updateSources(std::vector<SourceType> types);

  Broadcast<DesktopSourcePtr> onAdded;
  Broadcast<DesktopSourcePtr> onRemoved;
  Broadcast<DesktopSourcePtr> onThumbnailChanged;

  // The engine's events, as they arrive on the channel (tests feed them here too).
  void handleEvent(const engine::Value& event);

 private:
  DesktopCapturer() = default;
  void listenToEngine();

  std::map<std::string, DesktopSourcePtr> records_;
  core::Subscription engineEvents_;
};

}  // namespace calls
