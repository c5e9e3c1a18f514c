// The element graph of the WebRTC plugins' live pipelines, for tests that look at what runs.
#pragma once

#include <gst/gst.h>

#include <string>
#include <vector>

#include "plugins/rtc/media.h"
#include "plugins/rtc/playback.h"

namespace rtctest {

// Every element made by `factory` in any live pipeline, each with a ref the caller drops
// (unrefElements).
inline std::vector<GstElement*> elementsOf(const std::string& factory) {
  std::vector<GstElement*> found;
  plugins::rtc::forEachLivePipeline([&](GstElement* pipeline) {
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
      auto* element = GST_ELEMENT(g_value_get_object(&item));
      GstElementFactory* f = gst_element_get_factory(element);
      if (f && factory == gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f))) {
        found.push_back(GST_ELEMENT(gst_object_ref(element)));
      }
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
  });
  return found;
}

inline void unrefElements(std::vector<GstElement*>& elements) {
  for (GstElement* e : elements) gst_object_unref(e);
  elements.clear();
}

// The canceller of a live microphone pipeline reads the playback path's probe.
inline bool echoCancellerOnProbe() {
  auto dsps = elementsOf("webrtcdsp");
  bool on = false;
  for (GstElement* dsp : dsps) {
    gboolean cancel = FALSE;
    gboolean highPass = TRUE;
    gchar* probe = nullptr;
    g_object_get(dsp, "echo-cancel", &cancel, "high-pass-filter", &highPass, "probe", &probe,
                 nullptr);
    on = on || (cancel && !highPass && g_strcmp0(probe, plugins::rtc::kEchoProbeName) == 0);
    g_free(probe);
  }
  unrefElements(dsps);
  auto probes = elementsOf("webrtcechoprobe");
  const bool probed = probes.size() == 1;
  unrefElements(probes);
  return on && probed;
}

}  // namespace rtctest
