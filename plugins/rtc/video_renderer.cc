/*
 * Turns a track's raw video into BGRx frames on a registered texture, scaled to a requested size.
 * Buffers arrive through a sink on the track, pass a small conversion pipeline, and leave through
 * a signal handler that hands the pixels to the texture. The output size depends on both the
 * source's caps and the requested target, which can change on different threads, so both paths
 * recompute it under one mutex.
 */
#include "plugins/rtc/video_renderer.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>

namespace plugins::rtc {

namespace {

// Both ends hold a single buffer and drop the older one when full, so a slow conversion skips
// frames instead of building up delay; sync=false passes frames on without waiting for their
// timestamps.
constexpr const char* kRendererPipeline =
    "appsrc name=src is-live=true format=time do-timestamp=true max-buffers=1 leaky-type=2 "
    "! videoconvert ! videoscale ! capsfilter name=size caps=video/x-raw,format=BGRx "
    "! appsink name=sink emit-signals=true sync=false max-buffers=1 drop=true";

}  // namespace

VideoRenderer::VideoRenderer() : texture_(std::make_shared<engine::PixelTexture>()) {
  textureId_ = engine::TextureRegistry::instance().registerTexture(texture_);
  GError* error = nullptr;
  pipeline_ = gst_parse_launch(kRendererPipeline, &error);
  g_clear_error(&error);
  // Without a pipeline the texture stays registered but gets no frames, as setSource then attaches
  // no sink.
  if (!pipeline_) return;
  gst_object_ref_sink(pipeline_);
  watchPipeline(pipeline_);
  appsrc_ = gst_bin_get_by_name(GST_BIN(pipeline_), "src");
  sizeFilter_ = gst_bin_get_by_name(GST_BIN(pipeline_), "size");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
  g_signal_connect(sink, "new-sample", G_CALLBACK(&VideoRenderer::onSample), this);
  gst_object_unref(sink);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

VideoRenderer::~VideoRenderer() {
  // The sink's lambda captures a raw this, so it is removed before the elements it pushes into are
  // released.
  setSource(nullptr);
  if (pipeline_) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(appsrc_);
    gst_object_unref(sizeFilter_);
    gst_object_unref(pipeline_);
  }
  if (sourceCaps_) gst_caps_unref(sourceCaps_);
  engine::TextureRegistry::instance().unregisterTexture(textureId_);
}

void VideoRenderer::setSource(std::shared_ptr<MediaTrack> track) {
  if (track_) track_->removeSink(sinkToken_);
  track_ = std::move(track);
  sinkToken_ = 0;
  if (track_ && pipeline_) {
    sinkToken_ = track_->addSink([this](GstBuffer* buffer, GstCaps* caps) { push(buffer, caps); });
  }
}

void VideoRenderer::setTargetSize(int width, int height, FitMode fit) {
  std::lock_guard lock(mutex_);
  targetWidth_ = std::max(0, width);
  targetHeight_ = std::max(0, height);
  fit_ = fit;
  applySize(sourceWidth_, sourceHeight_);
}

// Contain takes the smaller ratio, the other mode the larger: 640x480 into 300x300 gives 300x224
// (225 rounded down to even) or 400x300. With a zero target the source size passes through
// unchanged.
void VideoRenderer::scaledSize(int width, int height, int targetWidth, int targetHeight,
                               FitMode fit, int& outWidth, int& outHeight) {
  outWidth = width;
  outHeight = height;
  if (width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0) return;
  const double sx = static_cast<double>(targetWidth) / width;
  const double sy = static_cast<double>(targetHeight) / height;
  const double scale = fit == FitMode::Contain ? std::min(sx, sy) : std::max(sx, sy);
  // Even sizes keep every converter happy; never below 2 pixels.
  outWidth = std::max(2, static_cast<int>(std::lround(width * scale)) & ~1);
  outHeight = std::max(2, static_cast<int>(std::lround(height * scale)) & ~1);
}

// Caller holds mutex_.
void VideoRenderer::applySize(int sourceWidth, int sourceHeight) {
  int w = 0, h = 0;
  scaledSize(sourceWidth, sourceHeight, targetWidth_, targetHeight_, fit_, w, h);
  // Before the first caps the source size is unknown, so a target set early is only stored; push
  // applies it later.
  if (w <= 0 || h <= 0 || (w == appliedWidth_ && h == appliedHeight_)) return;
  appliedWidth_ = w;
  appliedHeight_ = h;
  // These caps replace the filter's whole value, so the BGRx format has to be repeated here.
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width",
                                      G_TYPE_INT, w, "height", G_TYPE_INT, h, "pixel-aspect-ratio",
                                      GST_TYPE_FRACTION, 1, 1, nullptr);
  g_object_set(sizeFilter_, "caps", caps, nullptr);
  gst_caps_unref(caps);
}

// Streaming thread of the track's source.
void VideoRenderer::push(GstBuffer* buffer, GstCaps* caps) {
  if (!caps) return;
  {
    std::lock_guard lock(mutex_);
    // Caps can change mid-stream, for example after a camera switch, and must reach appsrc before
    // the first buffer they describe.
    if (!sourceCaps_ || !gst_caps_is_equal(caps, sourceCaps_)) {
      gst_caps_replace(&sourceCaps_, caps);
      gst_app_src_set_caps(GST_APP_SRC(appsrc_), caps);
      GstVideoInfo info;
      if (gst_video_info_from_caps(&info, caps)) {
        sourceWidth_ = GST_VIDEO_INFO_WIDTH(&info);
        sourceHeight_ = GST_VIDEO_INFO_HEIGHT(&info);
        applySize(sourceWidth_, sourceHeight_);
      }
    }
  }
  GstBuffer* copy = gst_buffer_copy(buffer);  // shares the memory; new timing below
  // The times belong to the source's pipeline; cleared, they let do-timestamp stamp the buffer on
  // this pipeline's clock.
  GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
  // Takes ownership of the copy, so there is no unref here.
  gst_app_src_push_buffer(GST_APP_SRC(appsrc_), copy);
}

GstFlowReturn VideoRenderer::onSample(GstElement* sink, gpointer data) {
  auto* self = static_cast<VideoRenderer*>(data);
  GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
  if (!sample) return GST_FLOW_OK;
  GstVideoInfo info;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  // The size is read from each sample because applySize can change it between frames.
  if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
      gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    // Rows may be padded, hence the stride; the data pointer is valid only until the unmap.
    self->texture_->pushFrame(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                              GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), map.data);
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

}  // namespace plugins::rtc
