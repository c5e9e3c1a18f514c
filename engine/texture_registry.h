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

// Memory for frames of one size that a consumer lends the texture, so that the producer
// writes each frame straight into what the consumer draws from (an image the display reads
// without a copy). `owner` is the consumer's: only the consumer touches it, on its thread.
struct FrameBuffer {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::uint8_t* data = nullptr;
  std::shared_ptr<void> owner;
};

// One frame: 32-bit pixels in Cairo's ARGB32 layout (BGRA in memory, alpha ignored), in
// `bytes` or in a lent buffer. A lent buffer goes back to its texture when the frame goes:
// a consumer that drew it lets it go only once its display has finished reading it.
struct PixelFrame {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<FrameBuffer> lent;
  std::function<void(std::shared_ptr<FrameBuffer>)> giveBack;

  const std::uint8_t* pixels() const { return lent ? lent->data : bytes.data(); }
  ~PixelFrame() {
    if (lent && giveBack) giveBack(std::move(lent));
  }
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

  // Buffers for the frames to come, replacing those lent before (frames that use an old
  // one keep it until they go). Frames of another size are copied into `bytes` as before.
  void lendBuffers(std::vector<std::shared_ptr<FrameBuffer>> buffers);
  // The size of the buffers lent now (0 by 0: none).
  void lentSize(int& width, int& height) const;

 private:
  void notify();
  std::shared_ptr<FrameBuffer> takeBuffer(int width, int height);

  // The free buffers, shared with the frames that give theirs back (the texture may be
  // gone by then).
  struct Pool {
    std::mutex mutex;
    std::vector<std::shared_ptr<FrameBuffer>> free;
    int width = 0;
    int height = 0;
  };
  std::shared_ptr<Pool> pool_ = std::make_shared<Pool>();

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
