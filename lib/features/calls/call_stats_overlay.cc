#include "features/calls/call_stats_overlay.h"

#include "ui/theme/theme_css.h"

namespace calls {

namespace {

constexpr char kNoSampleYet[] = "—";

void addOverlayCss() {
  ui::addThemeCss("call-stats-overlay", [](const ui::AppPalette&) {
    return ".call-stats-overlay { background-color: rgba(33,33,33,0.9); padding: 10px; }"
           ".call-stats-overlay label { color: #FFFFFF; font-size: 12px; }"
           ".call-stats-overlay .call-stats-label { min-width: 130px; }";
  });
}

}  // namespace

const std::array<const char*, kCallStatsRows>& CallStatsOverlay::rowLabels() {
  static const std::array<const char*, kCallStatsRows> labels = {"Local MimeType:",
                                                                 "Local Resolution:",
                                                                 "Video Send:",
                                                                 "Audio Send:",
                                                                 "Local Address:",
                                                                 "Local Protocol:",
                                                                 "Local NetworkType:",
                                                                 "Remote MimeType:",
                                                                 "Remote Resolution:",
                                                                 "Video Receive:",
                                                                 "Audio Receive:",
                                                                 "Remote Protocol:",
                                                                 "Quality Limitation:",
                                                                 "Delay:",
                                                                 "P2P:"};
  return labels;
}

std::array<std::string, kCallStatsRows> CallStatsOverlay::rowValues(const CallStatsView& v) {
  return {v.localMimeTypes,
          v.localResolution,
          oneDecimal(v.videoSendKbps) + "Kbps",
          oneDecimal(v.audioSendKbps) + "Kbps",
          v.localAddress + ":" + std::to_string(v.localPort),
          v.localProtocol + "/" + v.localCandidateType,
          v.localNetworkType,
          v.remoteMimeTypes,
          v.remoteResolution,
          oneDecimal(v.videoReceiveKbps) + "Kbps",
          oneDecimal(v.audioReceiveKbps) + "Kbps",
          v.remoteProtocol + "/" + v.remoteCandidateType,
          v.qualityLimitationReason,
          oneDecimal(v.jitterBufferDelay) + " ms",
          v.connectionKind};
}

CallStatsOverlay::CallStatsOverlay() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  addOverlayCss();
  get_style_context()->add_class("call-stats-overlay");
  set_halign(Gtk::ALIGN_END);
  set_valign(Gtk::ALIGN_START);
  grid_.set_column_spacing(8);
  for (int i = 0; i < kCallStatsRows; ++i) {
    auto* label = Gtk::make_managed<Gtk::Label>(rowLabels()[i]);
    label->get_style_context()->add_class("call-stats-label");
    label->set_xalign(1);
    auto* value = Gtk::make_managed<Gtk::Label>(kNoSampleYet);
    shown_[i] = kNoSampleYet;
    value->set_xalign(0);
    grid_.attach(*label, 0, i);
    grid_.attach(*value, 1, i);
    values_[i] = value;
  }
  pack_start(grid_, Gtk::PACK_SHRINK);
  show_all_children();
  feed_ = CallStatsDeriver::instance().listen([this](const CallStatsView& v) { showSample(v); });
}

void CallStatsOverlay::showSample(const CallStatsView& view) {
  auto texts = rowValues(view);
  for (int i = 0; i < kCallStatsRows; ++i) {
    // A label given text lays itself out again, same text or not: most rows keep theirs.
    if (texts[i] == shown_[i]) continue;
    values_[i]->set_text(texts[i]);
    shown_[i] = std::move(texts[i]);
  }
}

}  // namespace calls
