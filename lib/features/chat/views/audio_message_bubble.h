// Voice messages in the message view. VoiceMessageBubble is the small player (play/pause
// button, slider, played and total time) on the app's one voice player; only the message
// named by playingVoiceMessageIdProvider shows the pause sign and a movable slider.
// AudioMessageBubble puts it above the message's transcript box and bot buttons, in the
// message menu. While no chat is open the audio bubble is an empty box. Main loop only.
//
//   auto* voice = Gtk::make_managed<chat::VoiceMessageBubble>(container, "left", 3, key, msgId, chatId);
//   auto* audio = Gtk::make_managed<chat::AudioMessageBubble>(container, message, buttons);
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/state/subscription.h"
#include "features/chat/views/content_bubble.h"
#include "features/chat/voice_message_player.h"

namespace Gtk {
class Label;
class Scale;
}  // namespace Gtk

namespace ui {
class TapArea;
}

namespace chat {

inline constexpr int kVoiceBlockWidth = 140;
inline constexpr int kVoiceColumnMaxWidth = 260;
inline constexpr char kPlayVoiceName[] = "播放语音";
inline constexpr char kPauseVoiceName[] = "暂停语音";

// The playable address of a voice message: "" stays "", http:// and https:// addresses as
// they are, anything else a key on the audio CDN.
std::string resolveVoiceUrl(const std::string& audioUrl);
// Minutes, ":" and two-digit seconds (the video thumbnails' duration text).
std::string formatDuration(std::int64_t seconds);

class VoiceMessageBubble : public Gtk::Box {
 public:
  VoiceMessageBubble(core::Container& container, std::string position, std::int64_t duration,
                     std::string audioUrl, std::string msgId, std::string chatId);
  ~VoiceMessageBubble() override;

  const std::string& msgId() const { return msgId_; }
  const std::string& audioUrl() const { return audioUrl_; }
  std::int64_t duration() const { return duration_; }
  std::string playableUrl() const { return resolveVoiceUrl(audioUrl_); }
  bool isPlaying() const { return playing_; }
  bool isDragging() const { return dragging_; }
  double progress() const { return progress_; }
  std::int64_t positionSeconds() const { return positionSeconds_; }
  // The duration, or 1 when it is 0 or less.
  std::int64_t shownDuration() const;
  // The thumb's seconds while dragging, else the played ones; within 0..shownDuration.
  std::int64_t shownSeconds() const;
  std::string playedText() const;
  std::string totalText() const;

  // The play/pause button.
  void togglePlayback();
  // The slider: pressed, moved to `value`, let go at `value` (only while playing).
  void beginDrag();
  void dragTo(double value);
  void endDrag(double value);
  // Copies the player's progress in, while this message plays and nobody drags.
  void syncVoiceProgress();
  // The playing mark came to this message (true) or left it (false: back to 0).
  void onPlayingChanged(bool playing);

  Gtk::Scale* slider() const { return slider_; }
  ui::TapArea* playButton() const { return button_; }
  // How often what the bubble shows changed since it was made.
  int redraws() const { return redraws_; }
  // What the voice actions hold while they wait; it outlives the widget harmlessly.
  std::shared_ptr<VoiceBubble> handle() const;

 private:
  class Handle;
  class PlaySign;

  void show();
  void startSyncTimer();

  core::Container& container_;
  bool own_;
  std::int64_t duration_;
  std::string audioUrl_;
  std::string msgId_;
  std::string chatId_;
  bool playing_ = false;
  bool dragging_ = false;
  double progress_ = 0;
  std::int64_t positionSeconds_ = 0;
  bool settingSlider_ = false;
  int redraws_ = 0;
  std::string shown_;
  std::shared_ptr<Handle> handle_;
  unsigned syncTimer_ = 0;
  ui::TapArea* button_ = nullptr;
  PlaySign* sign_ = nullptr;
  Gtk::Scale* slider_ = nullptr;
  Gtk::Label* played_ = nullptr;
  Gtk::Label* total_ = nullptr;
  // The playing mark of the session the bubble was made in: read through this, not the
  // container, so a bubble outliving a sign-out does not make the next session's mark.
  std::shared_ptr<core::StateHolder<std::string>> mark_;
  core::Subscription markSub_;
};

class AudioMessageBubble : public ContentBubble {
 public:
  AudioMessageBubble(core::Container& container, core::MessageItem message,
                     nlohmann::json buttons);

  VoiceMessageBubble* voice() const { return voice_; }
  // The transcript box's text; "" while it shows none.
  std::string transcript() const { return transcript_; }

 protected:
  void buildFor(const conversations::ConversationRow& chat) override;
  void forgetChildren() override;

 private:
  void showTranscript();

  std::string transcript_;
  VoiceMessageBubble* voice_ = nullptr;
  Gtk::Box* column_ = nullptr;
  Gtk::Widget* transcriptBox_ = nullptr;
  core::Subscription listSub_;
};

}  // namespace chat
