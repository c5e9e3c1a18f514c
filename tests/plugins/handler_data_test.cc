// Handler data outlives a disconnect made while its handler still runs on another thread
// (ASan reports the read otherwise), and is freed once the last closure goes (LSan).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "plugins/webrtc/handler_data.h"

namespace {

using plugins::webrtc::HandlerData;

struct Waits {
  std::promise<void> entered;
  std::shared_future<void> released;
  int seen = 0;
};

Waits* gWaits = nullptr;

void onCancelled(GCancellable*, gpointer data) {
  gWaits->entered.set_value();
  gWaits->released.wait();
  if (auto target = HandlerData<int>::lock(data)) gWaits->seen = *target;
}

TEST(HandlerDataTest, DataStaysUntilARunningHandlerReturns) {
  for (bool ownerFirst : {true, false}) {
    SCOPED_TRACE(ownerFirst ? "owner released first" : "handler ends first");
    auto target = std::make_shared<int>(7);
    std::promise<void> release;
    Waits waits{{}, release.get_future().share(), 0};
    gWaits = &waits;
    GCancellable* cancellable = g_cancellable_new();
    auto* data = new HandlerData<int>(target);
    data->connect(cancellable, "cancelled", G_CALLBACK(onCancelled));

    std::thread emitter([&] { g_cancellable_cancel(cancellable); });
    waits.entered.get_future().wait();
    g_signal_handlers_disconnect_by_data(cancellable, data);
    if (ownerFirst) {
      data->release();
      release.set_value();
      emitter.join();
    } else {
      release.set_value();
      emitter.join();
      data->release();
    }
    EXPECT_EQ(waits.seen, 7);
    g_object_unref(cancellable);
  }
  gWaits = nullptr;
}

}  // namespace
