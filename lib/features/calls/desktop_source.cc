/*
 * Asks the platform for windows and screens to capture and keeps them current through engine
 * events. getSources() fills a table of records by id, and handleEvent() then adds, removes or
 * changes entries and tells the listeners. The records are shared with the callers, so an event's
 * change shows in the list they already hold.
 */
#include "features/calls/desktop_source.h"

#include "core/channels/platform_channel.h"
#include "core/rtc/rtc.h"

namespace calls {

namespace {

engine::Value typesValue(const std::vector<SourceType>& types) {
  engine::ValueList list;
  for (SourceType t : types) list.push_back(std::string(sourceTypeName(t)));
  return list;
}

}  // namespace

const char* sourceTypeName(SourceType type) {
  return type == SourceType::Window ? "window" : "screen";
}

// Any name other than "window" counts as a screen, including an empty or unknown one.
SourceType sourceTypeOf(const std::string& name) {
  return name == "window" ? SourceType::Window : SourceType::Screen;
}

std::shared_ptr<DesktopSource> DesktopSource::fromValue(const engine::Value& v) {
  auto s = std::make_shared<DesktopSource>();
  s->id = v["id"].asString();
  s->name = v["name"].asString();
  s->type = sourceTypeOf(v["type"].asString());
  // The thumbnail stays unset unless the value holds bytes.
  if (v["thumbnail"].isBytes()) s->thumbnail = v["thumbnail"].asBytes();
  return s;
}

DesktopCapturer& DesktopCapturer::instance() {
  static DesktopCapturer capturer;
  return capturer;
}

void DesktopCapturer::listenToEngine() {
  // Again at every request: the channel's messenger may have changed since.
  engineEvents_ = core::rtc::onEngineEvent([this](const engine::Value& e) { handleEvent(e); });
}

core::Task<std::vector<DesktopSourcePtr>> DesktopCapturer::getSources(
    std::vector<SourceType> types) {
  // Listens before asking, so that events arriving while the answer is awaited are heard.
  listenToEngine();
  engine::ValueMap args{{"types", typesValue(types)}};
  engine::Value answer = co_await core::invokePlatform(core::rtc::kWebRtcChannel,
                                                       "getDesktopSources", std::move(args));
  std::vector<DesktopSourcePtr> out;
  // Cleared only once the answer is here: a failed request keeps the old records, and nothing
  // suspends between clearing and refilling, so no event meets a half-filled table.
  records_.clear();
  for (const engine::Value& v : answer.asList()) {
    auto source = DesktopSource::fromValue(v);
    // The table and the returned list hold the same object.
    records_[source->id] = source;
    out.push_back(std::move(source));
  }
  co_return out;
}

core::Task<void> DesktopCapturer::updateSources(std::vector<SourceType> types) {
  listenToEngine();
  engine::ValueMap args{{"types", typesValue(types)}};
  co_await core::invokePlatform(core::rtc::kWebRtcChannel, "updateDesktopSources", std::move(args));
}

void DesktopCapturer::handleEvent(const engine::Value& e) {
  const std::string event = e["event"].asString();
  if (event == "desktopSourceAdded") {
    auto source = DesktopSource::fromValue(e["source"]);
    records_[source->id] = source;
    onAdded.add(source);
    return;
  }
  // The lookup serves the remaining events, which name their source by id alone.
  auto it = records_.find(e["sourceId"].asString());
  if (event == "desktopSourceRemoved") {
    DesktopSourcePtr source;
    if (it != records_.end()) {
      source = it->second;
      records_.erase(it);
    } else {
      // A removal of an unknown id is still announced, with a bare source that carries only the
      // id.
      source = std::make_shared<DesktopSource>();
      source->id = e["sourceId"].asString();
    }
    onRemoved.add(source);
    return;
  }
  // Unlike a removal, a change to an unknown source is dropped, as there is no object to update.
  if (it == records_.end()) return;
  // Holds its own reference, so the source outlives a listener that empties the table.
  DesktopSourcePtr record = it->second;
  DesktopSource& source = *record;
  if (event == "desktopSourceNameChanged") {
    source.name = e["name"].asString();
    source.nameChanges.add(source.name);
  } else if (event == "desktopSourceThumbnailChanged") {
    // Stored before the listeners are told, so they find the new picture in the record as well.
    source.thumbnail = e["thumbnail"].asBytes();
    source.thumbnailChanges.add(*source.thumbnail);
    onThumbnailChanged.add(record);
  }
}

}  // namespace calls
