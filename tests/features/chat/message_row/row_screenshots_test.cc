// A group chat's rows (others' and the user's own, role and tag chips, a recalled row, a
// tip notice, an edited mark, a resend offer and a tip row), light and dark.
#include <filesystem>

#include "tests/features/chat/message_row/row_test_env.h"

namespace {

using rowtest::kGroupId;

class RowScreenshots : public rowtest::MessageRowTest {};

TEST_F(RowScreenshots, GroupChatRows) {
  // The page needs a window of its own size, and a new overlay comes with it because a managed
  // widget goes away with the container that holds it.
  window_ = std::make_unique<uitest::TestWindow>(560, 1000);
  overlay_ = Gtk::make_managed<app::ToastOverlay>();
  window_->setContent(*overlay_);
  contacts_->setAddressBook(
      standin::addressBookOf({{"u-li", "李雷"}}, {{kGroupId, "周末徒步群"}}, {}));
  bots_->setBots(kGroupId, {{"b-weather", "天气助手"}});
  chat::ChatInfo info;
  info.masterId = "u-owner";
  // The owner is listed among the admins too; the row still shows one chip, 群主, since the first
  // matching role wins.
  info.admins = {"u-owner", "u-li"};
  info.myGroupNickname = "领队小周";
  openChat(kGroupId, proto::CT_GROUP, info);
  std::filesystem::create_directories("/work/screenshots/chat");

  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // Switched before the page is built, so the rows are made under the same palette that gives
    // the snapshot its background.
    uitest::usePalette(mode);
    const std::string theme = mode == ui::ChatThemeMode::dark ? "dark" : "light";
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    std::vector<chat::MessageRow*> rows;
    auto add = [&](const core::MessageItem& m) {
      Gtk::Widget* w = chat::buildMessageRow(*container_, m, static_cast<int>(rows.size()));
      page->pack_start(*w, Gtk::PACK_SHRINK);
      // A tip comes back as a TipRow, which has no avatar to wait for, so it is packed but not
      // kept in `rows`.
      if (auto* r = dynamic_cast<chat::MessageRow*>(w)) rows.push_back(r);
    };

    auto owner = message("m1", "left", "u-owner", "周老师");
    owner.isVip = 1;
    owner.content.set_text("大家好，这周六早上八点北门集合，记得带雨衣。");
    add(owner);

    auto li = message("m2", "left", "u-li", "李雷");
    proto::TagGroup veteran;
    veteran.set_tag("元老");
    veteran.set_color("#FF9800");
    proto::TagGroup photographer;
    photographer.set_tag("摄影");
    // Eight digits without a # are also accepted: the first two are the alpha, so this is 22C55E
    // at 0x80, about half opaque.
    photographer.set_color("8022C55E");
    li.tagGroups = {veteran, photographer};
    li.content.set_text("收到！我来带相机。");
    li.editTime = 1700000500000;
    add(li);

    auto bot = message("m3", "left", "b-weather", "天气助手");
    bot.senderType = proto::SENDER_TYPE_BOT;
    bot.instruction.name = "天气";
    bot.content.set_text("周六 多云转晴，12~20℃，降水概率 10%。");
    bot.content.set_tip("内容由 AI 生成，仅供参考");
    add(bot);

    core::MessageItem tip;
    tip.msgId = "t1";
    tip.contentType = proto::CONTENT_TYPE_TIP;
    tip.sendTime = 1700000600;
    tip.content.set_text("韩梅梅 加入了群聊");
    add(tip);

    auto recalled = message("m4", "left", "u-han", "韩梅梅");
    // The field holds the time of the recall in seconds; it is not a plain flag.
    recalled.isRecall = 1700000700;
    add(recalled);

    auto mine = message("m5", "right", "me", "小周");
    mine.content.set_text("好的，我在群公告里更新路线图。");
    add(mine);

    auto failed = message("m6", "right", "me", "小周");
    failed.content.set_text("路线图已上传");
    failed.sendStatus = core::MessageSendStatus::fail;
    add(failed);

    show(*page);
    // An avatar takes no width until the address book has a value, so a picture taken sooner would
    // lack the avatars and show the text shifted sideways.
    for (auto* r : rows) ASSERT_TRUE(avatarShown(*r));
    uitest::settle();
    const std::string path =
        uitest::writeSnapshot(*page, "chat/message_rows_" + theme, ui::palette().background);
    // Without the overwrite option copy_file throws when the target exists, which would fail every
    // run after the first.
    std::filesystem::copy_file(path, "/work/screenshots/chat/message_rows_" + theme + ".png",
                               std::filesystem::copy_options::overwrite_existing);
    clear();
  }
}

}  // namespace
