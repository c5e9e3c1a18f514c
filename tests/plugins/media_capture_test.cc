// Capture pipelines of the engine's own sources: one that names an element this machine
// lacks (a screen cast without the PipeWire elements) is refused, not opened dead.
#include <gtest/gtest.h>

#include "plugins/rtc/media.h"
#include "tests/plugins/rtc_sanitizer_options.h"

namespace {

TEST(MediaCapture, ASourceWithAMissingElementIsRefusedAndAPresentOneOpens) {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  plugins::rtc::MediaCapture capture("");
  std::string why;
  EXPECT_EQ(capture.openVideoSource("k1", "larkbaynosuchsrc", "gone", why), nullptr);
  EXPECT_NE(why.find("larkbaynosuchsrc"), std::string::npos) << why;
  EXPECT_EQ(capture.openDevices(), 0u);

  auto track = capture.openVideoSource("k2", "videotestsrc is-live=true", "test", why);
  ASSERT_NE(track, nullptr) << why;
  EXPECT_EQ(capture.openDevices(), 1u);
  track->stop();
  EXPECT_EQ(capture.openDevices(), 0u);
}

}  // namespace
