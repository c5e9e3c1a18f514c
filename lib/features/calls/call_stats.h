// One-to-one call statistics: the engine's W3C reports reduced to one snapshot, and the
// process-wide deriver that turns snapshots into the samples the overlay shows.
//
//   CallStatsSnapshot s = parseCallStats(co_await pc->getStats());
//   if (s.remoteCandidates) deriveCallStats(s);     // publishes one CallStatsView
//   auto sub = CallStatsDeriver::instance().listen([](const CallStatsView& v) { show(v); });
//
// Numbers arrive as numbers or as texts holding numbers and are cut to whole numbers
// (jitterBufferDelay stays real); when a report type and kind occur more than once, the
// last report wins. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/state/listener_list.h"
#include "core/state/subscription.h"
#include "engine/value.h"

namespace calls {

struct CodecStat {
  std::string mimeType;
};

struct CandidatePairStat {
  std::string localCandidateId;
  std::string remoteCandidateId;
};

struct CandidateStat {
  std::string address;
  std::int64_t port = 0;
  std::string candidateType;
  std::string networkType;  // local candidates only
  std::string protocol;
};

// One RTP report of a direction and kind; the fields of the other kind stay at 0 / "".
struct RtpStat {
  double timestamp = 0;  // microseconds, as the engine reports it
  std::int64_t bytes = 0;
  std::int64_t headerBytes = 0;
  std::string codecId;
  std::int64_t frameWidth = 0;
  std::int64_t frameHeight = 0;
  std::int64_t framesPerSecond = 0;
  double jitterBufferDelay = 0;
  std::string qualityLimitationReason;
};

struct CallStatsSnapshot {
  std::optional<std::map<std::string, CodecStat>> codecs;
  std::string selectedCandidatePairId;
  std::optional<std::map<std::string, CandidatePairStat>> candidatePairs;
  RtpStat audioSent, videoSent, audioReceived, videoReceived;
  std::optional<std::map<std::string, CandidateStat>> localCandidates;
  std::optional<std::map<std::string, CandidateStat>> remoteCandidates;
};

CallStatsSnapshot parseCallStats(const engine::ValueList& reports);

struct CallStatsView {
  std::string localMimeTypes;
  std::string remoteMimeTypes;
  std::string localResolution;
  std::string remoteResolution;
  double videoSendKbps = 0;
  double audioSendKbps = 0;
  double videoReceiveKbps = 0;
  double audioReceiveKbps = 0;
  std::string localAddress;
  std::int64_t localPort = 0;
  std::string localProtocol;
  std::string localCandidateType;
  std::string localNetworkType;
  std::string remoteProtocol;
  std::string remoteCandidateType;
  double jitterBufferDelay = 0;
  std::string qualityLimitationReason;
  std::string connectionKind;  // "relay" or "direct"
};

// The four running totals of one direction and kind, kept between samples.
struct RateTotal {
  std::int64_t bytes = 0;
  double timestamp = 0;
};

// kbit/s between two totals. A step whose time is not positive, or whose byte total fell
// below the previous one (the totals outlive a call, the engine's start again at 0), is 0.
double bitRateKbps(const RateTotal& previous, const RateTotal& current);

// The process-wide totals and stream of samples. The totals start at 0 and are never
// reset; a listener hears only samples published after it joined.
class CallStatsDeriver {
 public:
  static CallStatsDeriver& instance();

  CallStatsView derive(const CallStatsSnapshot& snapshot);
  core::Subscription listen(std::function<void(const CallStatsView&)> listener);

  const RateTotal& videoSent() const { return videoSent_; }

 private:
  CallStatsDeriver() = default;
  RateTotal videoSent_, audioSent_, videoReceived_, audioReceived_;
  std::shared_ptr<core::detail::ListenerList<CallStatsView>> listeners_ =
      std::make_shared<core::detail::ListenerList<CallStatsView>>();
};

// Derives one sample on the process-wide deriver and publishes it.
void deriveCallStats(const CallStatsSnapshot& snapshot);

// "8000.0": numbers with decimals are shown with one decimal.
std::string oneDecimal(double value);

}  // namespace calls
