// The bubbles of call records (content types 13 and 12): a small card with a phone or video
// camera sign, the title and "点击拨打". A tap calls back: in a group chat both join the
// call's room through the group room flow (the record's msgId is the room id); elsewhere
// they open the outgoing call page towards the chat's peer, by voice or by video. While no
// chat is open the bubble is an empty box. Main loop only.
//
//   auto* voice = Gtk::make_managed<chat::VoiceCallRecordBubble>(container, message);
#pragma once

#include <string>

#include "features/chat/views/content_bubble.h"

namespace ui {
class TapArea;
}

namespace chat {

inline constexpr int kCallRecordWidth = 200;
inline constexpr char kCallRecordHint[] = "点击拨打";
inline constexpr char kVoiceCallTitle[] = "语音通话";
inline constexpr char kVideoCallTitle[] = "视频通话";

// The message's liveType, or the default title when it is empty.
std::string callRecordTitle(const core::MessageItem& message, bool video);

class CallRecordBubble : public ContentBubble {
 public:
  bool video() const { return video_; }
  std::string title() const { return callRecordTitle(message_, video_); }
  // What a tap on the card does.
  void tap();
  ui::TapArea* card() const { return card_; }

 protected:
  CallRecordBubble(core::Container& container, core::MessageItem message, bool video);
  void buildFor(const conversations::ConversationRow& chat) override;
  void forgetChildren() override { card_ = nullptr; }

 private:
  bool video_;
  ui::TapArea* card_ = nullptr;
};

class VoiceCallRecordBubble : public CallRecordBubble {
 public:
  VoiceCallRecordBubble(core::Container& container, core::MessageItem message)
      : CallRecordBubble(container, std::move(message), false) {}
};

class VideoCallRecordBubble : public CallRecordBubble {
 public:
  VideoCallRecordBubble(core::Container& container, core::MessageItem message)
      : CallRecordBubble(container, std::move(message), true) {}
};

}  // namespace chat
