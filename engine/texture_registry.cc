#include "engine/texture_registry.h"

#include <glib.h>

#include <cstring>

namespace engine {

void PixelTexture::lendBuffers(std::vector<std::shared_ptr<FrameBuffer>> buffers) {
  std::lock_guard<std::mutex> lock(pool_->mutex);
  pool_->free = std::move(buffers);
  pool_->width = pool_->free.empty() ? 0 : pool_->free.front()->width;
  pool_->height = pool_->free.empty() ? 0 : pool_->free.front()->height;
}

void PixelTexture::lentSize(int& width, int& height) const {
  std::lock_guard<std::mutex> lock(pool_->mutex);
  width = pool_->width;
  height = pool_->height;
}

std::shared_ptr<FrameBuffer> PixelTexture::takeBuffer(int width, int height) {
  std::lock_guard<std::mutex> lock(pool_->mutex);
  for (auto it = pool_->free.begin(); it != pool_->free.end(); ++it) {
    if ((*it)->width == width && (*it)->height == height && (*it)->stride >= width * 4) {
      auto buffer = std::move(*it);
      pool_->free.erase(it);
      return buffer;
    }
  }
  return nullptr;
}

void PixelTexture::pushFrame(int width, int height, int stride, const std::uint8_t* bytes) {
  if (width <= 0 || height <= 0 || stride < width * 4 || !bytes) return;
  auto frame = std::make_shared<PixelFrame>();
  frame->width = width;
  frame->height = height;
  if (auto buffer = takeBuffer(width, height)) {
    frame->stride = buffer->stride;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
      std::memcpy(buffer->data + static_cast<std::size_t>(y) * buffer->stride,
                  bytes + static_cast<std::size_t>(y) * stride, row);
    }
    frame->lent = std::move(buffer);
    // A buffer of the size lent now goes back to the free list; any other is dropped.
    std::weak_ptr<Pool> pool = pool_;
    frame->giveBack = [pool](std::shared_ptr<FrameBuffer> b) {
      auto p = pool.lock();
      if (!p) return;
      std::lock_guard<std::mutex> lock(p->mutex);
      if (b->width == p->width && b->height == p->height) p->free.push_back(std::move(b));
    };
  } else {
    frame->stride = stride;
    frame->bytes.assign(bytes, bytes + static_cast<std::size_t>(stride) * height);
  }
  std::shared_ptr<const PixelFrame> replaced;  // goes after the lock: it may give back
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    replaced = std::move(frame_);
    frame_ = std::move(frame);
    ++frames_;
    post = !noticePending_;
    noticePending_ = true;
  }
  if (!post) return;
  // The texture may be gone when the loop gets to the notice. Queued, never invoked here:
  // a decoder thread that finds the loop idle would otherwise run the listeners itself.
  auto* weak = new std::weak_ptr<PixelTexture>(weak_from_this());
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        if (auto self = static_cast<std::weak_ptr<PixelTexture>*>(data)->lock()) self->notify();
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<PixelTexture>*>(data); });
}

void PixelTexture::notify() {
  std::map<int, Listener> listeners;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    noticePending_ = false;
    listeners = listeners_;
  }
  for (auto& [token, listener] : listeners) {
    bool still = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      still = listeners_.count(token) != 0;
    }
    if (still && listener) listener();
  }
}

std::shared_ptr<const PixelFrame> PixelTexture::frame() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frame_;
}

std::uint64_t PixelTexture::frameCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

int PixelTexture::addListener(Listener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int token = nextToken_++;
  listeners_[token] = std::move(listener);
  return token;
}

void PixelTexture::removeListener(int token) {
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_.erase(token);
}

TextureRegistry& TextureRegistry::instance() {
  static auto* registry = new TextureRegistry;  // lives for the process
  return *registry;
}

std::int64_t TextureRegistry::registerTexture(std::shared_ptr<PixelTexture> texture) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t id = nextId_++;
  textures_[id] = std::move(texture);
  return id;
}

void TextureRegistry::unregisterTexture(std::int64_t id) {
  std::shared_ptr<PixelTexture> gone;
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = textures_.find(id); it != textures_.end()) {
    gone = std::move(it->second);
    textures_.erase(it);
  }
}

std::shared_ptr<PixelTexture> TextureRegistry::lookup(std::int64_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = textures_.find(id);
  return it == textures_.end() ? nullptr : it->second;
}

}  // namespace engine
