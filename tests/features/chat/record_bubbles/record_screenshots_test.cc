// Pictures of the form, call record and voice bubbles and of two sender cards, light and
// dark, written under the build's snapshots folder.
#include "core/proto/bot.pb.h"
#include "core/proto/user.pb.h"
#include "features/chat/chat_info.h"
#include "features/chat/message_list.h"
#include "features/chat/user_boards.h"
#include "features/chat/views/audio_message_bubble.h"
#include "features/chat/views/call_record_bubble.h"
#include "features/chat/views/form_message_bubble.h"
#include "features/chat/views/sender_card.h"
#include "tests/features/chat/record_bubbles/record_env.h"
#include "ui/dialogs/dialog_host.h"

namespace {

// One field of each kind in an order that is not alphabetical. The last one is an empty textarea,
// so the picture also has a 未填写 row.
constexpr char kScreenshotForm[] =
    R"({"n":{"label":"姓名","type":"input","value":"王小明"},"d":{"label":"出发日期","type":"select","selectValue":"周六"},)"
    R"("c":{"label":"装备","type":"checkbox","selectValues":["登山鞋","雨衣"]},"s":{"label":"需要接送","type":"switch","value":false},)"
    R"("r":{"label":"备注","type":"textarea","value":""}})";

class RecordScreenshots : public recordtest::RecordTest {
 protected:
  std::string theme(ui::ChatThemeMode mode) {
    return mode == ui::ChatThemeMode::dark ? "dark" : "light";
  }
};

TEST_F(RecordScreenshots, FormsCallRecordsAndVoice) {
  openChat("u-peer", proto::CT_P2P);
  // Both palettes are drawn in one test with one player. clearWindow() removes the bubbles of the
  // light round, but the voice started there goes on playing.
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    clearWindow();
    for (const char* side : {"left", "right"}) {
      core::MessageItem form = message(std::string("f-") + side, proto::CONTENT_TYPE_FORM, side);
      form.content.set_formjson(kScreenshotForm);
      show(Gtk::make_managed<chat::FormMessageBubble>(*container_, form));
    }
    core::MessageItem voiceCall = message("c-1", proto::CONTENT_TYPE_LIVE_AUDIO, "left");
    show(Gtk::make_managed<chat::VoiceCallRecordBubble>(*container_, voiceCall));
    core::MessageItem videoCall = message("c-2", proto::CONTENT_TYPE_LIVE_VIDEO, "right");
    videoCall.content.set_livetype("通话时长 03:12");
    show(Gtk::make_managed<chat::VideoCallRecordBubble>(*container_, videoCall));
    core::MessageItem voice = message("v-1", proto::CONTENT_TYPE_AUDIO, "left");
    voice.content.set_audiourl("voice/v-1.m4a");
    voice.content.set_audioduration(3);
    voice.content.set_text("明天早上八点北门见，记得带雨衣。");
    // The audio bubble follows its message in the chat's list, where a transcript can change
    // later, so the message is put there as well as passed in.
    container_->get(chat::messageListProvider, "u-peer")->addMessage(voice);
    auto* playing = show(Gtk::make_managed<chat::AudioMessageBubble>(*container_, voice, nlohmann::json()));
    // Has a duration but no transcript and is not started, so the picture holds an idle bubble
    // beside the playing one.
    core::MessageItem own = message("v-2", proto::CONTENT_TYPE_AUDIO, "right");
    own.content.set_audioduration(12);
    show(Gtk::make_managed<chat::AudioMessageBubble>(*container_, own, nlohmann::json()));
    // Played in the light round only. In the dark round the new bubble has the same message id and
    // finds itself playing already; a second click would hit the pause sign and stop it.
    if (mode == ui::ChatThemeMode::light) {
      uitest::clickMiddle(*playing->voice()->playButton());
      // The click leads to a load call that reaches the plugin after some turns of the loop.
      // lastLoad() is null until then, and its player id is needed for the answer.
      ASSERT_TRUE(testsupport::runLoopUntil([&] { return audio_->lastLoad() != nullptr; }));
      audio_->answerLoad(audio_->lastLoad()->playerId, 3000);
    }
    audio_->positionMs = 1400;
    // The position comes back from the plugin later, so each turn asks again until 1400 ms shows
    // as 0:01. Without this wait the slider could be drawn at its start.
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      playing->voice()->syncVoiceProgress();
      return playing->voice()->playedText() == "0:01";
    }));
    uitest::settle();
    uitest::writeSnapshot(*box_, "chat/records_" + theme(mode), ui::palette().background);
  }
}

TEST_F(RecordScreenshots, SenderCards) {
  openChat("g-1", proto::CT_GROUP);
  chat::ChatInfo user;
  user.chatId = "u-friend";
  user.loading = false;
  user.name = "林小北";
  user.remarkName = "老同学";
  // The friend fills as many parts of the card as possible: remark, VIP mark, medals, days online
  // and region. The bot below stands for the short card of a stopped bot.
  user.isVip = 1;
  user.introduction = "喜欢徒步和摄影，周末常在山里。";
  user.onLineDay = 420;
  user.continuousOnLineDay = 36;
  user.registerTimeText = "2023-03-08";
  user.country = "浙江";
  proto::Medal medal;
  medal.set_name("早期用户");
  proto::Medal second;
  second.set_name("活跃之星");
  user.medals = std::vector<proto::Medal>{medal, second};
  container_->get(chat::chatInfoProvider, "u-friend")->setState(user);
  chat::ChatInfo bot;
  bot.chatId = "b-stop";
  bot.loading = false;
  bot.name = "天气助手";
  bot.isStop = 1;
  bot.introduction = "每天早上推送天气。";
  container_->get(chat::chatInfoProvider, "b-stop")->setState(bot);
  // Answers any creator id with the same two boards. The lambda captures nothing, so the coroutine
  // has no tie to the lifetime of the lambda object.
  chat::boardsByCreatorSlot() = [](std::string) -> core::Task<std::string> {
    co_return R"({"code":1,"msg":"ok","data":{"ba":[{"id":3,"name":"山野徒步"},{"id":4,"name":"胶片摄影"}]}})";
  };
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    for (const auto& [id, type] : {std::pair<std::string, proto::SenderType>{"u-friend", proto::SENDER_TYPE_USER},
                                   {"b-stop", proto::SENDER_TYPE_BOT}}) {
      // Drops the boards kept from the round before, so each card asks the slot afresh.
      container_->discard(chat::userBoardsProvider);
      // The card gets a frame of its own, and that frame is what is drawn, so the picture is the
      // card with a 12 px margin and not the whole column.
      auto& frame = *Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      frame.set_border_width(12);
      auto* card = Gtk::make_managed<chat::SenderCard>(*container_, id, type, id == "u-friend", [] {});
      card->set_halign(Gtk::ALIGN_START);
      frame.pack_start(*card, Gtk::PACK_SHRINK);
      clearWindow();
      box_->pack_start(frame, Gtk::PACK_SHRINK);
      box_->show_all();
      // Boards arrive through the coroutine after the card is built. Only the user's card is held
      // back until the first board's label is there; no board is expected for the bot.
      if (type == proto::SENDER_TYPE_USER) {
        ASSERT_TRUE(testsupport::runLoopUntil(
            [&] { return uitest::findLabel(*card, "山野徒步") != nullptr; }));
      }
      uitest::settle();
      // Id and theme are both in the name, for example chat/sender_card_u-friend_dark, so the four
      // pictures do not overwrite each other.
      uitest::writeSnapshot(frame, "chat/sender_card_" + id + "_" + theme(mode),
                            ui::palette().background);
    }
  }
  // RecordTest::TearDown does not touch this slot, so it is emptied here to keep the canned boards
  // out of other tests.
  chat::boardsByCreatorSlot() = {};
}

}  // namespace
