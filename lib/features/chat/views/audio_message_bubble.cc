/*
 * Draws a voice message as a small player and, around it, the message's transcript and buttons. A
 * tap or a slider move goes from VoiceMessageBubble to the shared player's functions, and their
 * results come back through a Handle that may outlive the widget. The shared playing mark tells
 * each bubble whether it is the one playing, and a timer copies the player's progress in. Every
 * such change ends in show(), which compares a text key before it touches the widgets.
 * AudioMessageBubble follows the message list and rebuilds only its transcript label.
 */
#include "features/chat/views/audio_message_bubble.h"

#include <glib.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/log/log.h"
#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/chat/views/message_buttons.h"
#include "features/chat/views/quoted_message_preview_media.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/common/max_size_bin.h"
#include "ui/common/tap_area.h"

namespace chat {

namespace {

constexpr int kVoiceButtonSize = 28;
constexpr int kVoiceSignSize = 20;
constexpr int kVoiceButtonGap = 8;
constexpr int kVoiceTranscriptGap = 6;
constexpr double kVoiceButtonTint = 0.10;
// The side of the user's own messages.
constexpr char kVoiceOwnSide[] = "right";

// Replaces the alpha in the top byte and keeps the 24 colour bits; alpha must lie within 0..1. For
// 0.25, 63.75 rounds to 64, so 0xFF112233 becomes 0x40112233.
ui::Argb voiceWithAlpha(ui::Argb c, double alpha) {
  return (c & 0x00FFFFFFu) | (static_cast<ui::Argb>(std::lround(alpha * 255)) << 24);
}

// The sign colour of a side: the card surface on own messages, the text colour on received.
ui::Argb voiceSignColor(bool own) {
  return own ? ui::palette().surface : ui::palette().textPrimary;
}

// The faded track colours have no @name of their own, so they are computed from the palette here.
// Each .own rule adds a class to its general rule and so wins over it.
std::string voiceBubbleCss(const ui::AppPalette& p) {
  const std::string ownSign = ui::cssColor(p.surface);
  const std::string ownTrack = ui::cssColor(voiceWithAlpha(p.surface, 0.25));
  const std::string sign = ui::cssColor(p.textPrimary);
  const std::string track = ui::cssColor(voiceWithAlpha(p.textPrimary, 0.25));
  return R"(
.voice-bubble { background-color: @surface; border: 1px solid @border; border-radius: 8px;
  padding: 8px 10px; margin-top: 4px; }
.voice-bubble.own { background-color: @accent; border-color: @accent; }
.voice-time { font-size: 10px; opacity: 0.9; color: )" + sign + R"(; }
.voice-bubble.own .voice-time { color: )" + ownSign + R"(; }
scale.voice-slider { padding: 0; margin: 0; min-height: 14px; }
scale.voice-slider trough { min-height: 3px; border: none; border-radius: 2px;
  background-color: )" + track + R"(; }
scale.voice-slider highlight { min-height: 3px; border: none; border-radius: 2px;
  background-color: )" + sign + R"(; }
scale.voice-slider slider { min-width: 12px; min-height: 12px; margin: -5px; border: none;
  border-radius: 6px; box-shadow: none; background-image: none; background-color: )" + sign + R"(; }
scale.voice-slider:disabled slider { background-color: )" + track + R"(; }
.voice-bubble.own scale.voice-slider trough { background-color: )" + ownTrack + R"(; }
.voice-bubble.own scale.voice-slider highlight { background-color: )" + ownSign + R"(; }
.voice-bubble.own scale.voice-slider slider { background-color: )" + ownSign + R"(; }
.voice-bubble.own scale.voice-slider:disabled slider { background-color: )" + ownTrack + R"(; }
.voice-transcript { font-size: 13px; color: @textPrimary; background-color: @surface;
  border: 1px solid @border; border-radius: 6px; padding: 6px 10px; }
.voice-transcript.own { color: @surface; background-color: @accent; border-color: @accent; }
)";
}

}  // namespace

std::string resolveVoiceUrl(const std::string& audioUrl) { return resolveVoiceSource(audioUrl); }

std::string formatDuration(std::int64_t seconds) { return formatVideoDuration(seconds); }

// What the voice actions hold: the message's facts, and the bubble while it exists.
class VoiceMessageBubble::Handle : public VoiceBubble {
 public:
  Handle(VoiceMessageBubble* bubble) : bubble_(bubble) {}
  std::string msgId() const override { return msgId_; }
  std::string audioUrl() const override { return audioUrl_; }
  std::int64_t audioDuration() const override { return duration_; }
  // Like the other setters, this does nothing once the bubble is gone, and writes the field before
  // show(), which reads it.
  void setDragging(bool dragging) override {
    if (!bubble_) return;
    bubble_->dragging_ = dragging;
    bubble_->show();
  }
  void setProgress(double progress) override {
    if (!bubble_) return;
    bubble_->progress_ = progress;
    bubble_->show();
  }
  void setPosition(std::int64_t seconds) override {
    if (!bubble_) return;
    bubble_->positionSeconds_ = seconds;
    bubble_->show();
  }
  // Goes through syncVoiceProgress, so its checks apply here too: no update during a drag or while
  // another message plays.
  void refresh() override {
    if (bubble_) bubble_->syncVoiceProgress();
  }

  // Not owned. The bubble's destructor sets it to null, while the copied facts below stay readable
  // for an action still running.
  VoiceMessageBubble* bubble_;
  std::string msgId_;
  std::string audioUrl_;
  std::int64_t duration_ = 0;
};

// The 28 x 28 circle with the play or pause sign.
class VoiceMessageBubble::PlaySign : public Gtk::DrawingArea {
 public:
  explicit PlaySign(bool own) : own_(own) {
    set_size_request(kVoiceButtonSize, kVoiceButtonSize);
    set_valign(Gtk::ALIGN_CENTER);
  }
  void setPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    queue_draw();
  }

 protected:
  // The circle is filled first and the sign painted over it. The radius is 28 / 2 = 14, which is
  // also the centre.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const ui::Argb sign = voiceSignColor(own_);
    const ui::Argb circle = voiceWithAlpha(own_ ? 0xFFFFFFFFu : ui::palette().textPrimary,
                                           own_ ? kVoiceButtonTint : 0.06);
    const double r = kVoiceButtonSize / 2.0;
    cr->set_source_rgba(ui::redOf(circle), ui::greenOf(circle), ui::blueOf(circle),
                        ui::alphaOf(circle));
    cr->arc(r, r, r, 0, 2 * M_PI);
    cr->fill();
    cr->set_source_rgba(ui::redOf(sign), ui::greenOf(sign), ui::blueOf(sign), ui::alphaOf(sign));
    // Centres the 20 pixel sign in the 28 pixel button: o = 4. The play triangle then has its
    // corners at (10.8, 8), (20, 14) and (10.8, 20), and the pause bars start at x = 9.6 and 15.2,
    // each 3.2 wide.
    const double o = (kVoiceButtonSize - kVoiceSignSize) / 2.0;
    const double s = kVoiceSignSize;
    if (playing_) {
      cr->rectangle(o + s * 0.28, o + s * 0.22, s * 0.16, s * 0.56);
      cr->rectangle(o + s * 0.56, o + s * 0.22, s * 0.16, s * 0.56);
    } else {
      cr->move_to(o + s * 0.34, o + s * 0.2);
      cr->line_to(o + s * 0.8, o + s * 0.5);
      cr->line_to(o + s * 0.34, o + s * 0.8);
      cr->close_path();
    }
    cr->fill();
    return true;
  }

 private:
  bool own_;
  bool playing_ = false;
};

VoiceMessageBubble::VoiceMessageBubble(core::Container& container, std::string position,
                                       std::int64_t duration, std::string audioUrl,
                                       std::string msgId, std::string chatId)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      container_(container),
      own_(position == kVoiceOwnSide),
      duration_(duration),
      audioUrl_(std::move(audioUrl)),
      msgId_(std::move(msgId)),
      chatId_(std::move(chatId)),
      handle_(std::make_shared<Handle>(this)) {
  ui::ensureKitCss("chat-voice-bubble", voiceBubbleCss);
  // The constructor's parameters have been moved from by now, so the handle's copies are taken
  // from the members.
  handle_->msgId_ = msgId_;
  handle_->audioUrl_ = audioUrl_;
  handle_->duration_ = duration_;
  get_style_context()->add_class("voice-bubble");
  if (own_) get_style_context()->add_class("own");
  set_spacing(kVoiceButtonGap);
  set_halign(own_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);

  sign_ = Gtk::make_managed<PlaySign>(own_);
  button_ = Gtk::make_managed<ui::TapArea>([this] { togglePlayback(); }, kPlayVoiceName);
  button_->set_visible_window(false);
  button_->set_valign(Gtk::ALIGN_CENTER);
  button_->add(*sign_);
  pack_start(*button_, Gtk::PACK_SHRINK);

  auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  block->set_size_request(kVoiceBlockWidth, -1);
  block->set_valign(Gtk::ALIGN_CENTER);
  slider_ = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
  slider_->get_style_context()->add_class("voice-slider");
  // The slider's value is the played fraction itself, the same scale as progress_, so neither
  // direction needs a conversion.
  slider_->set_range(0, 1);
  slider_->set_increments(0.01, 0.1);
  slider_->set_draw_value(false);
  slider_->set_can_focus(false);  // a drag is a pointer gesture; keys would leave it dragging
  // The last argument, false, connects ahead of the scale's own handler, which would otherwise
  // consume the press. Returning false lets the scale still move its thumb.
  slider_->signal_button_press_event().connect(
      [this](GdkEventButton*) {
        beginDrag();
        return false;
      },
      false);
  slider_->signal_value_changed().connect([this] {
    // show() also moves the slider; the flag keeps that from being taken for a drag by the user.
    if (!settingSlider_) dragTo(slider_->get_value());
  });
  slider_->signal_button_release_event().connect(
      [this](GdkEventButton*) {
        // A release ends a drag only if one is under way. When the message is not playing, or
        // stopped playing during the drag, dragging_ is false and no seek is sent.
        if (dragging_) endDrag(slider_->get_value());
        return false;
      },
      false);
  block->pack_start(*slider_, Gtk::PACK_SHRINK);
  auto* times = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  played_ = Gtk::make_managed<Gtk::Label>();
  total_ = Gtk::make_managed<Gtk::Label>();
  played_->get_style_context()->add_class("voice-time");
  total_->get_style_context()->add_class("voice-time");
  times->pack_start(*played_, Gtk::PACK_SHRINK);
  times->pack_end(*total_, Gtk::PACK_SHRINK);
  block->pack_start(*times, Gtk::PACK_SHRINK);
  pack_start(*block, Gtk::PACK_SHRINK);

  // Only the mark decides which bubble plays; a new bubble never moves it.
  mark_ = container_.get(playingVoiceMessageIdProvider);
  playing_ = mark_->get() == msgId_;
  markSub_ = mark_->listen([this](const std::string& id) {
    const bool now = id == msgId_;
    // The mark moving between two other messages changes nothing here; only arriving at or leaving
    // this message does.
    if (now != playing_) onPlayingChanged(now);
  });
  // shown_ is still empty and no key is, so this first call always fills the labels and counts as
  // one redraw.
  show();
  startSyncTimer();
}

VoiceMessageBubble::~VoiceMessageBubble() {
  // Cut the handle first: actions that still hold it then find no bubble. Removing the timer also
  // makes GLib run the callback that deletes the timer's weak pointer.
  handle_->bubble_ = nullptr;
  if (syncTimer_) g_source_remove(syncTimer_);
}

void VoiceMessageBubble::startSyncTimer() {
  // The timer holds the handle weakly: a bubble that is gone stops it.
  auto* weak = new std::weak_ptr<Handle>(handle_);
  // GLib passes only a plain pointer, so the weak pointer lives on the heap; the last argument
  // frees it when the source is destroyed, whichever way that happens.
  syncTimer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(kVoicePollInterval.count()),
      [](gpointer data) -> gboolean {
        std::shared_ptr<Handle> handle = static_cast<std::weak_ptr<Handle>*>(data)->lock();
        if (!handle || !handle->bubble_) return G_SOURCE_REMOVE;
        handle->bubble_->syncVoiceProgress();
        return G_SOURCE_CONTINUE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<Handle>*>(data); });
}

std::shared_ptr<VoiceBubble> VoiceMessageBubble::handle() const { return handle_; }

// At least 1, so the slider always has a length to map onto and the total never reads zero.
std::int64_t VoiceMessageBubble::shownDuration() const { return duration_ > 0 ? duration_ : 1; }

// While dragging, the seconds follow the thumb: a 7 second message at 0.5 gives 3.5, rounded to 4.
// Otherwise the player's position is used. The final clamp keeps a position past the stated
// duration from showing more than the total.
std::int64_t VoiceMessageBubble::shownSeconds() const {
  const double fraction = std::clamp(progress_, 0.0, 1.0);
  const std::int64_t seconds =
      dragging_ ? std::llround(fraction * static_cast<double>(shownDuration())) : positionSeconds_;
  return std::clamp<std::int64_t>(seconds, 0, shownDuration());
}

std::string VoiceMessageBubble::playedText() const { return formatDuration(shownSeconds()); }

std::string VoiceMessageBubble::totalText() const { return formatDuration(shownDuration()); }

void VoiceMessageBubble::togglePlayback() {
  // The lambda captures nothing on purpose: parameters are kept in the coroutine's frame, while
  // captures would vanish with the lambda when this method returns. The shared handle thus lives
  // as long as the wait.
  auto run = [](core::Container& container, std::shared_ptr<VoiceBubble> bubble) -> core::Task<void> {
    try {
      auto toggle = toggleVoicePlayback(container, std::move(bubble));
      co_await std::move(toggle);
    } catch (...) {
      // The player has said "not playing": the button shows the play sign again.
      core::appLog("语音播放失败: " + core::describeError(std::current_exception()));
    }
  };
  run(container_, handle()).detach();
}

void VoiceMessageBubble::beginDrag() {
  if (!playing_) return;
  // From here syncVoiceProgress leaves the bubble alone, so the timer cannot pull the thumb away
  // from the pointer.
  dragging_ = true;
  show();
}

// Only shows where the drag would land; the player is not told until endDrag.
void VoiceMessageBubble::dragTo(double value) {
  if (!playing_) return;
  dragging_ = true;
  progress_ = value;
  show();
}

void VoiceMessageBubble::endDrag(double value) {
  if (!playing_) return;
  // dragging_ is not cleared here. It stays set until setDragging(false) arrives through the
  // handle or the mark leaves this message, so until then the thumb keeps the chosen place.
  endVoiceSeek(handle(), value).detach();
}

void VoiceMessageBubble::syncVoiceProgress() {
  if (dragging_) return;
  // Compares with the mark itself because the player is shared: its progress belongs to whichever
  // message the mark names.
  if (mark_->get() != msgId_) return;
  const std::optional<VoiceProgress> now = voicePlaybackProgress(duration_);
  // Without progress from the player the last values stay on screen instead of jumping to 0.
  if (!now) return;
  progress_ = now->progress;
  positionSeconds_ = now->positionSeconds;
  show();
}

void VoiceMessageBubble::onPlayingChanged(bool playing) {
  playing_ = playing;
  if (!playing) {
    // A drag cannot outlast playback: left set, the flag would block the timer's updates the next
    // time this message plays.
    dragging_ = false;
    progress_ = 0;
    positionSeconds_ = 0;
  }
  show();
}

void VoiceMessageBubble::show() {
  const double fraction = std::clamp(progress_, 0.0, 1.0);
  // Only a change of what is on screen draws again (the timer ticks every 200 ms).
  const std::string shown = std::to_string(playing_) + std::to_string(dragging_) + "/" +
                            std::to_string(std::lround(fraction * 1000)) + "/" + playedText();
  if (shown == shown_) return;
  shown_ = shown;
  ++redraws_;
  sign_->setPlaying(playing_);
  button_->setAccessibleName(playing_ ? kPauseVoiceName : kPlayVoiceName);
  slider_->set_sensitive(playing_);
  // During a drag the slider already stands at this value, so it is not set again.
  if (std::abs(slider_->get_value() - fraction) > 1e-9) {
    settingSlider_ = true;
    slider_->set_value(fraction);
    settingSlider_ = false;
  }
  played_->set_text(playedText());
  total_->set_text(totalText());
}

AudioMessageBubble::AudioMessageBubble(core::Container& container, core::MessageItem message,
                                       nlohmann::json buttons)
    : ContentBubble(container, std::move(message), std::move(buttons)) {
  // Called from this constructor's body because a virtual call during the base constructor would
  // not reach this class's buildFor and forgetChildren.
  start();
}

// The pointers refer to managed children that the widget tree owns, so they are dropped, not
// deleted. Ending the subscription keeps list changes from reaching showTranscript while there is
// no column.
void AudioMessageBubble::forgetChildren() {
  voice_ = nullptr;
  column_ = nullptr;
  transcriptBox_ = nullptr;
  listSub_ = {};
}

void AudioMessageBubble::buildFor(const conversations::ConversationRow& chat) {
  column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column_->set_halign(own_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  const proto::Content& c = message_.content;
  voice_ = Gtk::make_managed<VoiceMessageBubble>(container_, message_.position, c.audioduration(),
                                                 c.audiourl(), message_.msgId, chat->chatId);
  column_->pack_start(*voice_, Gtk::PACK_SHRINK);
  auto list = container_.get(messageListProvider, chat->chatId);
  listSub_ = list->listen([this](const MessageList&) { showTranscript(); });
  // The new column has no transcript box yet, so the remembered text starts empty to match.
  transcript_.clear();
  showTranscript();
  // Packed after the transcript, which gives the order player, transcript, buttons.
  if (Gtk::Widget* row = buttonsRow()) column_->pack_start(*row, Gtk::PACK_SHRINK);
  auto* capped = Gtk::make_managed<ui::MaxSizeBin>(kVoiceColumnMaxWidth);
  capped->set_halign(own_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  capped->add(*column_);
  packInMessageMenu(capped);
}

void AudioMessageBubble::showTranscript() {
  if (!column_) return;
  // The list's index: every change of a long list reaches every voice bubble on screen.
  const MessageRef shown = container_.get(messageListProvider, chatId_)->findMessage(message_.msgId);
  const std::string text = shown ? shown->content.text() : std::string();
  // Equal text alone is not enough: the box must also exist exactly when there is text. Most list
  // changes concern other messages and stop here.
  if (text == transcript_ && (transcriptBox_ != nullptr) == !text.empty()) return;
  transcript_ = text;
  if (transcriptBox_) {
    ui::discardChild(*column_, *transcriptBox_);
    transcriptBox_ = nullptr;
  }
  if (text.empty()) return;
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("voice-transcript");
  if (own_) label->get_style_context()->add_class("own");
  label->set_selectable(true);
  label->set_can_focus(false);
  label->set_line_wrap(true);
  // Breaks inside a word when it is wider than the line, so a long unbroken text still fits the
  // capped column.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0);
  label->set_margin_top(kVoiceTranscriptGap);
  transcriptBox_ = label;
  column_->pack_start(*label, Gtk::PACK_SHRINK);
  // A transcript that arrives later is packed behind the buttons row; index 1 puts it back
  // directly under the player.
  column_->reorder_child(*label, 1);
  // A new GTK 3 child starts hidden, and a column already on screen does not show it by itself.
  label->show();
}

}  // namespace chat
