// The engine's promises to webrtcbin are freed once answered: offers, descriptions and
// statistics reads leave no promise alive (each stats answer holds every report, so a
// promise kept per read grows a call's memory by its reports every two seconds). Counted
// by GStreamer's leaks tracer (turned on before GStreamer starts), promises made against
// promises freed.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "tests/plugins/rtc_app.h"
#include "tests/plugins/rtc_sanitizer_options.h"

namespace {

using namespace rtctest;

const bool kTracerOn = g_setenv("GST_TRACERS", "leaks", TRUE);

GstTracer* leaksTracer() {
  GstTracer* leaks = nullptr;
  GList* tracers = gst_tracing_get_active_tracers();
  for (GList* t = tracers; t; t = t->next) {
    if (g_str_equal(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer")) leaks = GST_TRACER(t->data);
  }
  g_list_free_full(tracers, gst_object_unref);
  return leaks;  // the tracer lives as long as the process
}

int promisesIn(const GstStructure* checkpoint, const char* field) {
  const GValue* list = gst_structure_get_value(checkpoint, field);
  int n = 0;
  for (guint i = 0; i < gst_value_list_get_size(list); ++i) {
    const GstStructure* s = gst_value_get_structure(gst_value_list_get_value(list, i));
    const char* type = gst_structure_get_string(s, "type-name");
    if (type && g_str_equal(type, "GstPromise")) ++n;
  }
  return n;
}

// Promises made since the last checkpoint and not freed, less those freed that were made
// before it (one made and freed in between is in neither list).
int promisesSinceCheckpoint(GstTracer* leaks) {
  GstStructure* checkpoint = nullptr;
  g_signal_emit_by_name(leaks, "activity-get-checkpoint", &checkpoint);
  const int alive = promisesIn(checkpoint, "objects-created-list") -
                    promisesIn(checkpoint, "objects-removed-list");
  gst_structure_free(checkpoint);
  return alive;
}

TEST(WebRtcPromises, AnsweredPromisesAreFreed) {
  ASSERT_TRUE(kTracerOn);
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  RtcApp app;
  const std::string pc = app.createPeer();
  app.call("createDataChannel",
           {{"peerConnectionId", pc}, {"label", "promises"}, {"options", ValueMap{}}});
  GstTracer* leaks = leaksTracer();
  ASSERT_NE(leaks, nullptr) << "the leaks tracer is not active";
  g_signal_emit_by_name(leaks, "activity-start-tracking");
  GstPromise* kept = gst_promise_new();  // shows the count works

  app.description(pc, "createOffer");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(app.call("getStats", {{"peerConnectionId", pc}}).isList());
  }
  // webrtcbin lets go of its own hold on its thread, just after answering.
  int alive = 0;
  for (int i = 0; i < 200; ++i) {
    alive += promisesSinceCheckpoint(leaks);
    if (alive == 1) break;
    g_usleep(10000);
  }
  EXPECT_EQ(alive, 1);  // the test's own only
  gst_promise_unref(kept);
  EXPECT_EQ(alive + promisesSinceCheckpoint(leaks), 0);
  g_signal_emit_by_name(leaks, "activity-stop-tracking");
  app.call("close", {{"peerConnectionId", pc}});
}

}  // namespace
