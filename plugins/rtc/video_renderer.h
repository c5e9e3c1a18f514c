// A video renderer: shows one track in a texture of engine::TextureRegistry. The frames are
// converted to Cairo's layout and scaled in a small pipeline of their own, off the UI loop,
// to the size the view draws (contain: the frame fits in it; cover: it fills it), so the
// view only copies pixels. The latest frame wins: a renderer that falls behind drops.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/texture_registry.h"
#include "plugins/rtc/media.h"

namespace plugins::rtc {

enum class FitMode { Contain, Cover };

class VideoRenderer {
 public:
  VideoRenderer();
  ~VideoRenderer();
  VideoRenderer(const VideoRenderer&) = delete;
  VideoRenderer& operator=(const VideoRenderer&) = delete;

  std::int64_t textureId() const { return textureId_; }
  const std::shared_ptr<engine::PixelTexture>& texture() const { return texture_; }

  // Shows `track` (null: shows nothing more; the last frame stays).
  void setSource(std::shared_ptr<MediaTrack> track);
  // The drawn size in pixels (0 by 0: the frame's own size) and how the frame fills it.
  void setTargetSize(int width, int height, FitMode fit);

  // The size frames are scaled to for a source of `width` by `height`.
  static void scaledSize(int width, int height, int targetWidth, int targetHeight, FitMode fit,
                         int& outWidth, int& outHeight);

 private:
  void push(GstBuffer* buffer, GstCaps* caps);
  void applySize(int sourceWidth, int sourceHeight);
  static GstFlowReturn onSample(GstElement* sink, gpointer self);

  std::shared_ptr<engine::PixelTexture> texture_;
  std::int64_t textureId_ = 0;
  GstElement* pipeline_ = nullptr;
  GstElement* appsrc_ = nullptr;
  GstElement* sizeFilter_ = nullptr;
  std::shared_ptr<MediaTrack> track_;
  int sinkToken_ = 0;

  std::mutex mutex_;
  int targetWidth_ = 0;
  int targetHeight_ = 0;
  FitMode fit_ = FitMode::Contain;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  int appliedWidth_ = 0;
  int appliedHeight_ = 0;
  GstCaps* sourceCaps_ = nullptr;
};

}  // namespace plugins::rtc
