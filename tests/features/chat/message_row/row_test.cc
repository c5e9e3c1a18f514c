// The message row: shown names, role chips, the header's order, recalled rows, the resend
// offer, the tip notice and edited mark, selection and the multi-select check box.
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "features/chat/multi_select.h"
#include "features/chat/selected_messages.h"
#include "features/chat/views/message_avatar.h"
#include "features/chat/views/rich_message_text.h"
#include "features/chat/views/role_tag.h"
#include "features/chat/views/row_notices.h"
#include "features/chat/views/sender_name_tag.h"
#include "features/chat/views/text_bubble.h"
#include "features/chat/views/tip_row.h"
#include "tests/features/chat/message_row/row_test_env.h"
#include "ui/common/tap_area.h"
#include "ui/format/dates.h"

namespace {

using chat::ChatInfo;
using rowtest::kGroupId;
using rowtest::kPeerId;

class RowTest : public rowtest::MessageRowTest {};

TEST(ShownName, RemarkInOneToOneGroupNicknameForOwnGroupMessages) {
  struct Case {
    proto::ChatType type;
    const char* position;
    const char* remark;
    const char* groupNickname;
    const char* shown;
  };
  // The remark needs a one-to-one chat and a left message; the group nickname needs a group and a
  // right message. Every other pairing falls back to the message's own nickname, as in the last
  // case, where a bot chat has both names set and uses neither.
  const Case cases[] = {
      {proto::CT_P2P, "left", "老王", "", "老王"},         // the contact shows the remark
      {proto::CT_P2P, "right", "老王", "", "王五"},        // the user's own keep the nickname
      {proto::CT_P2P, "left", "", "", "王五"},             // no remark
      {proto::CT_P2P, "left", "", "群昵称", "王五"},       // group nickname is for groups only
      {proto::CT_GROUP, "right", "", "群昵称", "群昵称"},  // own message in a group
      {proto::CT_GROUP, "left", "", "群昵称", "王五"},     // others keep theirs
      {proto::CT_GROUP, "left", "老王", "", "王五"},       // remark is for one-to-one only
      {proto::CT_BOT, "left", "老王", "群昵称", "王五"},
  };
  for (const Case& c : cases) {
    ChatInfo info;
    info.chatType = c.type;
    info.remarkName = c.remark;
    info.myGroupNickname = c.groupNickname;
    core::MessageItem m;
    m.position = c.position;
    m.nickname = "王五";
    EXPECT_EQ(chat::shownSenderName(m, info), c.shown)
        << c.type << " " << c.position << " " << c.remark << " " << c.groupNickname;
  }
}

// The sender type is looked at first, then the owner, then the admins. "owner" is in both lists
// and comes out as 群主, but as a bot sender it is 机器人. Outside groups the owner and admin ids are
// ignored even when filled in, while the bot chip stays.
TEST(RoleTag, FirstMatchWins) {
  ChatInfo group;
  group.chatType = proto::CT_GROUP;
  group.masterId = "owner";
  group.admins = {"owner", "admin"};
  ChatInfo oneToOne;
  oneToOne.chatType = proto::CT_P2P;
  oneToOne.masterId = "owner";
  oneToOne.admins = {"admin"};
  EXPECT_EQ(chat::roleTagText(group, "owner", proto::SENDER_TYPE_USER), "群主");
  EXPECT_EQ(chat::roleTagText(group, "admin", proto::SENDER_TYPE_USER), "管理员");
  EXPECT_EQ(chat::roleTagText(group, "owner", proto::SENDER_TYPE_BOT), "机器人");
  EXPECT_EQ(chat::roleTagText(group, "member", proto::SENDER_TYPE_USER), "");
  EXPECT_EQ(chat::roleTagText(oneToOne, "owner", proto::SENDER_TYPE_USER), "");
  EXPECT_EQ(chat::roleTagText(oneToOne, "admin", proto::SENDER_TYPE_USER), "");
  EXPECT_EQ(chat::roleTagText(oneToOne, "x", proto::SENDER_TYPE_BOT), "机器人");
  // An empty sender id equals an empty masterId, so a plain comparison would make an unknown
  // sender the owner of a group whose owner is not known.
  ChatInfo noOwner = group;
  noOwner.masterId.clear();
  EXPECT_EQ(chat::roleTagText(noOwner, "", proto::SENDER_TYPE_USER), "");
}

TEST(TagColor, HexTextsAndTheBlueFallback) {
  struct Case {
    const char* text;
    ui::Argb color;
  };
  // One or two leading # are dropped. Six digits then get the alpha FF, and eight are read as
  // alpha, red, green, blue, so "#00123456" keeps its alpha of 0 and does not count as missing.
  // Five or ten digits, letters beyond F and a leading space all give the fallback.
  const Case cases[] = {
      {"FF5722", 0xFFFF5722},
      {"#ff5722", 0xFFFF5722},
      {"##FF5722", 0xFFFF5722},
      {"80FF5722", 0x80FF5722},
      {"#00123456", 0x00123456},
      {"", chat::kRoleTagColor},
      {"#", chat::kRoleTagColor},
      {"FF572", chat::kRoleTagColor},
      {"GG5722", chat::kRoleTagColor},
      {"red", chat::kRoleTagColor},
      {"FF5722FF00", chat::kRoleTagColor},
      {" FF5722", chat::kRoleTagColor},
  };
  for (const Case& c : cases) {
    // The quotes make the empty text and the leading space visible in a failure message.
    EXPECT_EQ(chat::parseTagColor(c.text), c.color) << '"' << c.text << '"';
  }
}

// The header's items in order, named by what they are.
std::vector<std::string> headerNames(chat::MessageBody& body) {
  std::vector<std::string> names;
  for (Gtk::Widget* item : body.headerItems()) {
    // The badge and the send time are recognised by address, and the time must be tested before
    // the plain label case, or it could be reported by its text like a role chip. vipBadge() is
    // null without a badge and then matches no item.
    if (item == body.vipBadge()) {
      names.push_back("vip");
    } else if (dynamic_cast<chat::SenderNameTag*>(item)) {
      names.push_back("name");
    } else if (item == &body.sendTime()) {
      names.push_back("time");
    } else if (auto* label = dynamic_cast<Gtk::Label*>(item)) {
      names.push_back(label->get_text());  // the role chip
    } else if (item->get_style_context()->has_class("sender-tag-chips")) {
      std::string chips = "chips";
      // The chips' texts are joined in the order of the children, so a comparison with "chips 元老
      // 达人" checks their order as well as their number.
      for (Gtk::Widget* chip : dynamic_cast<Gtk::Container*>(item)->get_children()) {
        chips += " " + dynamic_cast<Gtk::Label*>(chip)->get_text();
      }
      names.push_back(chips);
    } else {
      // An unexpected item is named by its GObject type, so the failed comparison says what got
      // into the header.
      names.push_back(std::string("other ") + G_OBJECT_TYPE_NAME(item->gobj()));
    }
  }
  return names;
}

TEST_F(RowTest, GroupHeaderOrderMirrorsForOwnMessagesAndShowsOneRole) {
  ChatInfo info;
  info.masterId = "owner";
  info.admins = {"owner"};
  openChat(kGroupId, proto::CT_GROUP, info);
  auto m = message("m1", "left", "owner", "群主本人");
  m.isVip = 1;
  proto::TagGroup tag;
  tag.set_tag("元老");
  tag.set_color("#FF9800");
  m.tagGroups = {tag, tag};
  m.tagGroups[1].set_tag("达人");
  auto* left = row(m);
  ASSERT_NE(left->body(), nullptr);
  EXPECT_EQ(headerNames(*left->body()),
            (std::vector<std::string>{"群主", "chips 元老 达人", "vip", "name", "time"}));
  EXPECT_EQ(left->body()->name().label().get_text(), "群主本人");
  EXPECT_TRUE(left->body()->name().member());
  EXPECT_EQ(left->body()->sendTime().get_text(), ui::formatMessageTime(m.sendTime));
  EXPECT_EQ(left->body()->get_halign(), Gtk::ALIGN_START);
  clear();

  auto own = message("m2", "right", "me", "我");
  auto* right = row(own);
  // The left row reads from role to time; here the time comes first and the name last, which keeps
  // the name nearest the row's outer edge on either side.
  EXPECT_EQ(headerNames(*right->body()), (std::vector<std::string>{"time", "name"}));
  EXPECT_EQ(right->body()->vipBadge(), nullptr);
  EXPECT_EQ(right->body()->get_halign(), Gtk::ALIGN_END);
  clear();

  auto bot = message("m3", "left", "owner", "天气机器人");
  // The sender id is still the owner's. Only the sender type differs, and that alone replaces 群主
  // with 机器人.
  bot.senderType = proto::SENDER_TYPE_BOT;
  EXPECT_EQ(headerNames(*row(bot)->body()), (std::vector<std::string>{"机器人", "name", "time"}));
}

// A name too long for the header ends in an ellipsis; a short one is shown whole. A row shown
// another message takes the other name, the time and the text, and its ellipsis follows.
TEST_F(RowTest, LongNamesAreShortenedAndARecycledRowFollowsTheNewMessage) {
  openChat(kGroupId, proto::CT_GROUP);
  const std::string longName = "一个非常非常非常非常非常非常非常长的群成员昵称";
  auto first = message("m1", "left", "u1", longName);
  auto* r = row(first);
  ASSERT_NE(r->body(), nullptr);
  Gtk::Label& name = r->body()->name().label();
  EXPECT_EQ(name.get_text(), longName);
  EXPECT_TRUE(name.get_layout()->is_ellipsized());

  auto* firstBubble = dynamic_cast<chat::TextMessageBubble*>(&r->body()->content());
  ASSERT_NE(firstBubble, nullptr);
  // One character is selected so that there is something for the rebind to clear. The offsets
  // count characters and not bytes, so 0 to 1 covers one whole Chinese character.
  firstBubble->richText()->select_region(0, 1);
  ASSERT_EQ(firstBubble->selectionEnd(), 1);

  auto second = message("m2", "left", "u2", "短名");
  // Forty days earlier, 3,456,000 seconds, so the shown time has to change with the message.
  second.sendTime = first.sendTime - 86400 * 40;
  second.content.set_text("换了一条消息");
  // Both messages have the same shape: a left row, plain text, no badge. The row can therefore
  // keep its widgets and change only what they show, which the comparison of the label's address
  // checks.
  r->rebind(second, 1);
  uitest::settle();
  EXPECT_EQ(r->message().msgId, "m2");
  EXPECT_EQ(&r->body()->name().label(), &name);  // shown in place
  EXPECT_EQ(name.get_text(), "短名");
  EXPECT_FALSE(name.get_layout()->is_ellipsized());
  EXPECT_EQ(r->body()->sendTime().get_text(), ui::formatMessageTime(second.sendTime));
  // Asked for again and not taken from firstBubble, because rebind promises nothing here about
  // keeping the content widget.
  auto* bubble = dynamic_cast<chat::TextMessageBubble*>(&r->body()->content());
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->richText()->get_text(), "换了一条消息");
  // The selection made in the earlier message is gone: copying takes the new text whole.
  int from = 0, to = 0;
  EXPECT_FALSE(bubble->richText()->get_selection_bounds(from, to));
  EXPECT_EQ(bubble->selectionStart(), 0);
  EXPECT_EQ(bubble->selectionEnd(), 0);
  EXPECT_EQ(r->avatar()->sender().senderId, "u2");

  // Another shape (a VIP sender) builds the row's parts again.
  auto vip = message("m3", "left", "u3", longName);
  vip.isVip = 1;
  // The rebuild replaces the body, so `name` and `bubble` from above must not be used after this
  // call; everything below is read from the row again.
  r->rebind(vip, 2);
  uitest::settle();
  ASSERT_NE(r->body(), nullptr);
  EXPECT_NE(r->body()->vipBadge(), nullptr);
  EXPECT_TRUE(r->body()->name().label().get_layout()->is_ellipsized());
}

TEST_F(RowTest, InstructionLineAndNamesFollowTheChatInformation) {
  ChatInfo info;
  info.remarkName = "老王";
  openChat(kPeerId, proto::CT_P2P, info);
  auto m = message("m1", "left", kPeerId, "王五");
  m.instruction.name = "天气";
  auto* r = row(m);
  // The remark reaches the row from the chat's information; the message itself still carries the
  // nickname 王五.
  EXPECT_EQ(r->shownName(), "老王");
  ASSERT_NE(r->body()->instruction(), nullptr);
  EXPECT_EQ(r->body()->instruction()->get_text(), "/天气");

  // A new remark published for the chat reaches the row that is already shown; the rebuilt
  // row frees the widgets it replaced (gtkmm would keep them alive, still listening).
  gpointer oldBody = r->body()->gobj();
  // GObject sets oldBody to null when the body goes away. Until then the variable is an ordinary
  // pointer and keeps nothing alive, so it does not disturb what it measures.
  g_object_add_weak_pointer(G_OBJECT(oldBody), &oldBody);
  info.remarkName = "王老五";
  openChat(kPeerId, proto::CT_P2P, info);
  uitest::settle();
  EXPECT_EQ(r->body()->name().label().get_text(), "王老五");
  // Updating the row can leave the last references in queued work, so the loop is drained before
  // the old body is expected to be gone.
  testsupport::drainLoop();
  EXPECT_EQ(oldBody, nullptr);
  // If the body were still alive, its later end would write null to the address of a local that no
  // longer exists, so the registration is taken back.
  if (oldBody) g_object_remove_weak_pointer(G_OBJECT(oldBody), &oldBody);
  clear();

  auto plain = message("m2", "left", kPeerId, "王五");
  EXPECT_EQ(row(plain)->body()->instruction(), nullptr);
}

// A row out of sight (waiting in the list's pool or cache) is not rebuilt for each change of
// the chat; it shows the latest when it is shown again, or when the list catches it up.
TEST_F(RowTest, ARowOutOfSightCatchesUpWhenShownAgain) {
  ChatInfo info;
  info.remarkName = "老王";
  openChat(kPeerId, proto::CT_P2P, info);
  auto* r = row(message("m1", "left", kPeerId, "王五"));
  ASSERT_EQ(r->shownName(), "老王");
  // Kept only to compare addresses. After the row is shown again it may point to a freed widget,
  // so it is not looked into.
  chat::MessageBody* body = r->body();
  r->hide();
  uitest::settle();
  info.remarkName = "王老五";
  openChat(kPeerId, proto::CT_P2P, info);
  uitest::settle();
  // The new remark was published and the loop has run, yet both the body and the name are the old
  // ones: a hidden row leaves the change for later.
  EXPECT_EQ(r->body(), body);
  EXPECT_EQ(r->shownName(), "老王");
  r->show();
  uitest::settle();
  EXPECT_EQ(r->shownName(), "王老五");
  ASSERT_NE(r->body(), nullptr);
  EXPECT_EQ(r->body()->name().label().get_text(), "王老五");

  r->hide();
  uitest::settle();
  info.remarkName = "小王";
  openChat(kPeerId, proto::CT_P2P, info);
  // The second way to catch up. The row stays hidden and the loop is not run, so the new name must
  // be in place as soon as the call returns.
  r->catchUp();
  EXPECT_EQ(r->shownName(), "小王");
}

TEST_F(RowTest, RecalledRowIsOneLineWithTheRecallTime) {
  openChat(kPeerId, proto::CT_P2P);
  auto m = message("m1", "left", kPeerId, "王五");
  // Far from the recall time below, so that the line can be shown to use the recall's time and not
  // the message's.
  m.sendTime = 1600000000;
  m.isRecall = 1700003600;
  m.editTime = 1700000000000;
  m.content.set_tip("仅供参考");
  auto* r = row(m);
  ASSERT_NE(r->recallLine(), nullptr);
  // A recalled row has a recall line in place of a body, so code that walks the rows has to check
  // body() for null.
  EXPECT_EQ(r->body(), nullptr);
  EXPECT_EQ(r->recallLine()->label().get_text(),
            "  王五 在 " + ui::formatMessageTime(m.isRecall) + " 撤回一条消息");
  // Guards the check above: if both times were formatted to the same text, that check would pass
  // whichever one the line used.
  EXPECT_NE(ui::formatMessageTime(m.isRecall), ui::formatMessageTime(m.sendTime));
  ASSERT_NE(r->avatar(), nullptr);
  EXPECT_EQ(r->avatar()->get_allocated_width(), chat::kRecalledAvatarSize);
  EXPECT_EQ(r->avatar()->get_allocated_height(), chat::kRecalledAvatarSize);
  EXPECT_EQ(r->recallLine()->get_halign(), Gtk::ALIGN_CENTER);
  // Nothing else of the message: no content, tip, edited mark or name.
  EXPECT_EQ(uitest::findLabel(*r, "你好"), nullptr);
  EXPECT_EQ(uitest::findLabel(*r, "仅供参考"), nullptr);
  EXPECT_EQ(uitest::findLabel(*r, "已编辑"), nullptr);
  EXPECT_EQ(uitest::findByClass(*r, "sender-name-tag"), nullptr);
}

TEST_F(RowTest, ResendOnlyForOwnFailedMessagesThatAreNotRecalled) {
  openChat(kGroupId, proto::CT_GROUP);
  auto failed = message("m1", "right", "me", "我");
  failed.sendStatus = core::MessageSendStatus::fail;
  // The 7 is the row's index in the list. It has to reach the resend slot unchanged next to the
  // message id, which gives "resend m1 7".
  auto* r = row(failed, 7);
  ASSERT_NE(r->body()->resendRow(), nullptr);
  auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(*r, "重新发送"));
  ASSERT_NE(button, nullptr);
  button->clicked();
  EXPECT_EQ(asked_, (std::vector<std::string>{"resend m1 7"}));
  clear();

  // This case and the three after it are copies of the failed message with one field changed, so a
  // missing button can only be due to that field.
  auto recalled = failed;
  recalled.isRecall = 1700000100;
  EXPECT_EQ(uitest::findButton(*row(recalled), "重新发送"), nullptr);
  clear();
  auto sending = failed;
  // The status is an optional. Having no value is different from fail, so a message without a
  // result yet gets no offer.
  sending.sendStatus.reset();
  EXPECT_EQ(uitest::findButton(*row(sending), "重新发送"), nullptr);
  clear();
  auto sent = failed;
  sent.sendStatus = core::MessageSendStatus::success;
  EXPECT_EQ(uitest::findButton(*row(sent), "重新发送"), nullptr);
  clear();
  auto theirs = failed;
  theirs.position = "left";
  EXPECT_EQ(uitest::findButton(*row(theirs), "重新发送"), nullptr);
}

TEST_F(RowTest, TipNoticeAndEditedMarkUnderTheContent) {
  openChat(kPeerId, proto::CT_P2P);
  auto m = message("m1", "left", kPeerId, "王五");
  m.content.set_tip("该消息由AI生成");
  m.editTime = 1700000000123;
  auto* r = row(m);
  auto* body = r->body();
  ASSERT_NE(body->tipNotice(), nullptr);
  ASSERT_NE(body->editedMark(), nullptr);
  EXPECT_NE(uitest::findLabel(*body->tipNotice(), "该消息由AI生成"), nullptr);
  // Below the content, in this order.
  const auto children = body->get_children();
  // The children come as a vector in packing order, so their iterators can be compared with < to
  // tell which widget stands higher.
  const auto at = [&](Gtk::Widget* w) { return std::find(children.begin(), children.end(), w); };
  EXPECT_LT(at(&body->content()), at(body->tipNotice()));
  EXPECT_LT(at(body->tipNotice()), at(body->editedMark()));
  dynamic_cast<chat::EditedMark*>(body->editedMark())->tapArea().activate();
  EXPECT_EQ(asked_, (std::vector<std::string>{"history m1"}));
  clear();

  auto plain = message("m2", "left", kPeerId, "王五");
  auto* p = row(plain);
  EXPECT_EQ(p->body()->tipNotice(), nullptr);
  EXPECT_EQ(p->body()->editedMark(), nullptr);
}

TEST_F(RowTest, SelectionBackgroundAndTheMultiSelectCheckBox) {
  openChat(kPeerId, proto::CT_P2P);
  auto m = message("m1", "left", kPeerId, "王五");
  m.sequence = 5;
  auto* r = row(m);
  EXPECT_EQ(r->checkBox(), nullptr);
  EXPECT_FALSE(r->get_style_context()->has_class("selected"));

  container_->get(chat::multiSelectModeProvider)->set(true);
  uitest::settle();
  ASSERT_NE(r->checkBox(), nullptr);
  // Entering the mode gives the row a box but selects nothing.
  EXPECT_FALSE(r->checkBox()->get_active());

  container_->get(chat::selectedMessagesProvider)->selectMessage(m, 0);
  uitest::settle();
  EXPECT_TRUE(r->selected());
  EXPECT_TRUE(r->checkBox()->get_active());
  EXPECT_TRUE(r->get_style_context()->has_class("selected"));

  // A click asks the multi-select part; the box keeps showing the selection as held.
  r->checkBox()->clicked();
  EXPECT_EQ(asked_, (std::vector<std::string>{"deselect m1"}));
  EXPECT_TRUE(r->checkBox()->get_active());

  // The mode and the selection are held by separate providers, so both are reset before the row is
  // expected to look as it did at the start.
  container_->get(chat::selectedMessagesProvider)->clearSelection();
  container_->get(chat::multiSelectModeProvider)->set(false);
  uitest::settle();
  EXPECT_EQ(r->checkBox(), nullptr);
  EXPECT_FALSE(r->get_style_context()->has_class("selected"));
}

TEST_F(RowTest, NoOpenChatGivesAnEmptyRowAndTipsTheirOwnRow) {
  auto m = message("m1", "left", kPeerId, "王五");
  // Built before any chat is open, the row exists but has no parts. It follows the current chat,
  // so opening one below fills it without a rebind.
  auto* r = row(m);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->body(), nullptr);
  EXPECT_EQ(r->avatar(), nullptr);
  openChat(kPeerId, proto::CT_P2P);
  uitest::settle();
  EXPECT_NE(r->body(), nullptr);
  clear();

  auto tip = m;
  tip.contentType = proto::CONTENT_TYPE_TIP;
  // The mode is on so that the missing check box is due to the kind of row and not to the mode.
  container_->get(chat::multiSelectModeProvider)->set(true);
  Gtk::Widget* w = chat::buildMessageRow(*container_, tip, 0);
  EXPECT_NE(dynamic_cast<chat::TipRow*>(w), nullptr);
  show(*w);
  EXPECT_EQ(uitest::findWidget(
                *w, [](Gtk::Widget& x) { return dynamic_cast<Gtk::CheckButton*>(&x) != nullptr; }),
            nullptr);
}

}  // namespace
