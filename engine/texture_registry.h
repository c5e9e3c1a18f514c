// Textures: frames that a plugin produces (a video, a camera) and that the application
// draws. A plugin registers a PixelTexture and hands its id to the application over a
// channel; the application looks the id up and draws the latest frame whenever it is told
// a new one is there. Frames may be pushed from any thread; the listeners run on the main
// loop.
//
//   auto texture = std::make_shared<engine::PixelTexture>();
//   std::int64_t id = engine::TextureRegistry::instance().registerTexture(texture);
//   texture->pushFrame(w, h, stride, bytes);            // e.g. from a GStreamer thread
//   auto sub = texture->listen([] { view.queue_draw(); });
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

// One frame: 32-bit pixels in Cairo's ARGB32 layout (BGRA in memory, alpha ignored).
struct PixelFrame {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> bytes;
};

class PixelTexture : public std::enable_shared_from_this<PixelTexture> {
 public:
  using Listener = std::function<void()>;

  // Copies the frame; the listeners hear of it in a later main-loop turn (one notice for
  // frames that come faster than the loop turns).
  void pushFrame(int width, int height, int stride, const std::uint8_t* bytes);
  // The latest frame (empty before the first); the copy shares no memory with the texture.
  std::shared_ptr<const PixelFrame> frame() const;
  std::uint64_t frameCount() const;

  // Returns a token; the listener stays until removeListener(token).
  int addListener(Listener listener);
  void removeListener(int token);

 private:
  void notify();

  mutable std::mutex mutex_;
  std::shared_ptr<const PixelFrame> frame_;
  std::uint64_t frames_ = 0;
  bool noticePending_ = false;
  std::map<int, Listener> listeners_;
  int nextToken_ = 1;
};

class TextureRegistry {
 public:
  static TextureRegistry& instance();

  std::int64_t registerTexture(std::shared_ptr<PixelTexture> texture);
  void unregisterTexture(std::int64_t id);
  // Null for an id that is not (or no longer) registered.
  std::shared_ptr<PixelTexture> lookup(std::int64_t id) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::int64_t, std::shared_ptr<PixelTexture>> textures_;
  std::int64_t nextId_ = 1;
};

}  // namespace engine
