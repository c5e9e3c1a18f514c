// The stream and track a remote description names for a media section: media-level
// a=msid as most peers write it, and the a=ssrc form chromium answers with.
#include "plugins/webrtc/sdp_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MsidCase {
  const char* name;
  const char* videoLines;  // the video section's attributes after a=mid:video1
  const char* stream;
  const char* track;
};

std::string description(const std::string& videoLines) {
  return "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
         "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:audio0\r\na=msid:sa ta\r\n"
         "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:video1\r\n" +
         videoLines;
}

TEST(SdpMsid, ReadsTheMediaOrSsrcMsidOfTheSection) {
  const MsidCase cases[] = {
      {"media level", "a=msid:s1 t1\r\na=ssrc:5 msid:other x\r\n", "s1", "t1"},
      {"ssrc lines only", "a=ssrc:7 cname:c\r\na=ssrc:7 msid:s2 t2\r\n", "s2", "t2"},
      {"no stream", "a=msid:- t3\r\n", "", "t3"},
      {"none", "a=ssrc:9 cname:c\r\n", "", ""},
  };
  for (const MsidCase& c : cases) {
    GstSDPMessage* sdp = nullptr;
    gst_sdp_message_new_from_text(description(c.videoLines).c_str(), &sdp);
    ASSERT_NE(sdp, nullptr) << c.name;
    std::string stream, track;
    plugins::webrtc::msidForMid(sdp, "video1", stream, track);
    EXPECT_EQ(stream, c.stream) << c.name;
    EXPECT_EQ(track, c.track) << c.name;
    gst_sdp_message_free(sdp);
  }
}

// The payload type of a codec, read from its rtpmap line, H264 preferring packetization
// mode 1 with the constrained baseline profile.
TEST(SdpPayloadType, ReadsTheRtpmapAndPrefersTheBaselineH264) {
  struct Case {
    const char* name;
    const char* lines;  // the video section's formats and attributes
    const char* codec;
    int payloadType;
  };
  const Case cases[] = {
      {"vp8", "96 97\r\na=rtpmap:96 VP8/90000\r\na=rtpmap:97 rtx/90000\r\n", "VP8", 96},
      {"case", "98\r\na=rtpmap:98 vp8/90000\r\n", "VP8", 98},
      {"baseline h264",
       "100 102\r\na=rtpmap:100 H264/90000\r\na=fmtp:100 profile-level-id=640c1f\r\n"
       "a=rtpmap:102 H264/90000\r\n"
       "a=fmtp:102 level-asymmetry-allowed=1; packetization-mode=1;profile-level-id=42e01f\r\n",
       "H264", 102},
      {"first h264 otherwise",
       "100 102\r\na=rtpmap:100 H264/90000\r\na=rtpmap:102 H264/90000\r\n"
       "a=fmtp:102 packetization-mode=0\r\n",
       "H264", 100},
      {"another type's line", "110\r\na=rtpmap:1100 VP8/90000\r\n", "VP8", -1},
      {"none", "96\r\na=rtpmap:96 VP9/90000\r\n", "VP8", -1},
  };
  for (const Case& c : cases) {
    const std::string text =
        "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
        "m=video 9 UDP/TLS/RTP/SAVPF " +
        std::string(c.lines);
    GstSDPMessage* sdp = plugins::webrtc::parseSdp(text);
    ASSERT_NE(sdp, nullptr) << c.name;
    EXPECT_EQ(plugins::webrtc::payloadTypeFor(sdp, 0, c.codec), c.payloadType) << c.name;
    EXPECT_EQ(plugins::webrtc::payloadTypeFor(sdp, 1, c.codec), -1) << c.name;
    gst_sdp_message_free(sdp);
  }
}

TEST(SdpNegotiatedCodec, NamesTheFirstFormatInUpperCase) {
  const std::string head = "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n";
  GstSDPMessage* sdp = plugins::webrtc::parseSdp(
      head +
      "m=video 9 UDP/TLS/RTP/SAVPF 97 96\r\na=mid:v\r\na=rtpmap:96 VP8/90000\r\n"
      "a=rtpmap:97 h264/90000\r\n");
  ASSERT_NE(sdp, nullptr);
  std::string codec, media;
  EXPECT_TRUE(plugins::webrtc::negotiatedCodec(sdp, "v", codec, media));
  EXPECT_EQ(codec + " " + media, "H264 video");
  EXPECT_FALSE(plugins::webrtc::negotiatedCodec(sdp, "x", codec, media));
  gst_sdp_message_free(sdp);
}

// An empty description (a peer's or a room's) used to print a critical warning and keep
// the message it had made: a leak per description.
TEST(SdpParse, AnEmptyTextGivesNoMessage) {
  EXPECT_EQ(plugins::webrtc::parseSdp(""), nullptr);
  GstSDPMessage* sdp = plugins::webrtc::parseSdp(description("a=msid:s1 t1\r\n"));
  ASSERT_NE(sdp, nullptr);
  EXPECT_EQ(plugins::webrtc::mediaIndexForMid(sdp, "video1"), 1);
  gst_sdp_message_free(sdp);
}

}  // namespace
