// The group property dialogs and the message-type limits: each save publishes once and the
// readers see it without an information request; refusals and failures change nothing; the
// introduction resends the other properties for a group and a bot; the keyword's UTF-16
// lengths, the auto-delete periods and the restrictions the dialog does not offer.
#include "features/groups/views/group_property_dialogs.h"
#include "features/groups/views/msg_type_limit_dialog.h"
#include "tests/features/groups/settings/settings_env.h"

namespace {

using groupsettings::kBot;
using groupsettings::kGroupAvatar;
using groupsettings::kOwnGroup;

class PropertyDialogsTest : public groupsettings::GroupSettingsTest {
 protected:
  // The fatal assertion leaves this helper and not the calling test, so without a dialog the test
  // runs on and fails at its next step.
  void typeIntroduction(const std::string& text) {
    auto* dialog = topAs<groups::GroupTextSettingDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->field().get_buffer()->set_text(text);
  }
  void typeEntry(Gtk::Entry& entry, const std::string& text) { entry.set_text(text); }
};

TEST_F(PropertyDialogsTest, IntroductionOfAGroupResendsItsOtherPropertiesAndPublishesOnce) {
  load(kOwnGroup, proto::CT_GROUP);
  // A group without a category sends an empty one.
  change(kOwnGroup, [](chat::ChatInfo& i) { i.category.reset(); });
  // Read after the category change, so that a publish caused by that change is not mistaken for
  // the save's.
  const int before = publishes(kOwnGroup);
  // load has already asked for the information once, so the check at the end compares with this
  // count and not with zero.
  const std::size_t infoAsks = requestsTo(standin::kGroupInfoPath);

  // Goes through the general opener by dialog name, which also covers the registration done by
  // installGroupSettings; the later introduction tests call show directly.
  ASSERT_TRUE(chat::openChatInfoDialog(chat::kDialogGroupText, *container_, *host_,
                                       {kOwnGroup, proto::CT_GROUP, "群", ""}));
  auto* dialog = topAs<groups::GroupTextSettingDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field().get_buffer()->get_text(), "欢迎");
  EXPECT_TRUE(dialog->field().is_focus());
  typeIntroduction("新的简介");
  pressInTop("保存");
  ASSERT_TRUE(waitFor([&] { return !dialogOpen(); }));

  auto sent = lastProto<proto::GroupEditRequest>(standin::kEditGroupEndpoint);
  EXPECT_EQ(sent.chatid(), kOwnGroup);
  EXPECT_EQ(sent.introduction(), "新的简介");
  // The opener was given the name "群", but "群200001" is sent: the unchanged properties come from
  // the loaded record and not from the opening arguments.
  EXPECT_EQ(sent.name(), std::string("群") + kOwnGroup);
  EXPECT_EQ(sent.avatarurl(), kGroupAvatar);
  EXPECT_EQ(sent.category(), "");
  // The category id still goes out as 12 although the category text was reset, so the two are
  // carried independently.
  EXPECT_EQ(sent.categoryid(), 12);
  EXPECT_EQ(sent.alwaysagree(), 1);
  EXPECT_EQ(sent.readhistory(), 1);
  EXPECT_EQ(sent.private_(), 1);
  EXPECT_EQ(sent.hidemember(), 0);
  EXPECT_EQ(sent.blockfriends(), 1);
  EXPECT_EQ(info(kOwnGroup).introduction, "新的简介");
  EXPECT_EQ(publishes(kOwnGroup), before + 1);
  EXPECT_EQ(requestsTo(standin::kGroupInfoPath), infoAsks);
  // A saved introduction closes without a toast, whereas the JSON dialogs announce their success.
  EXPECT_TRUE(toastTexts().empty());
}

TEST_F(PropertyDialogsTest, IntroductionOfABotGoesThroughEditBot) {
  load(kBot, proto::CT_BOT);
  groups::GroupTextSettingDialog::show(*host_, *container_, kBot);
  typeIntroduction("我能翻译");
  pressInTop("保存");
  ASSERT_TRUE(waitFor([&] { return !dialogOpen(); }));
  auto sent = lastProto<proto::BotEditRequest>(standin::kEditBotInfoEndpoint);
  EXPECT_EQ(sent.botid(), kBot);
  // The record's bot name goes out as the nickname. Like the avatar and the three flags below, it
  // is resent unchanged, since the request carries the whole set of properties.
  EXPECT_EQ(sent.nickname(), "智能助手");
  EXPECT_EQ(sent.introduction(), "我能翻译");
  EXPECT_EQ(sent.avatarurl(), "https://img.example/b.png");
  EXPECT_EQ(sent.private_(), 1);
  EXPECT_EQ(sent.alwaysagree(), 1);
  EXPECT_EQ(sent.grouplimit(), 1);
  EXPECT_EQ(info(kBot).introduction, "我能翻译");
  // The same dialog class serves groups and bots, so this shows that the chat type picked the
  // endpoint and that the group one was not called as well.
  EXPECT_EQ(requestsTo(standin::kEditGroupEndpoint), 0u);
}

TEST_F(PropertyDialogsTest, RefusedOrFailedIntroductionKeepsTheDialogSilently) {
  load(kOwnGroup, proto::CT_GROUP);
  groups::GroupTextSettingDialog::show(*host_, *container_, kOwnGroup);
  typeIntroduction("被拒绝");
  actions_->refuse(standin::kEditGroupEndpoint, 3, "没有权限");
  pressInTop("保存");
  // Nothing visible marks a refused introduction, neither a toast nor a closing dialog, so the
  // test waits for the request and then gives the answer time to be handled.
  ASSERT_TRUE(waitRequests(standin::kEditGroupEndpoint, 1));
  settleAnswers();
  EXPECT_TRUE(dialogOpen());
  EXPECT_TRUE(toastTexts().empty());
  EXPECT_EQ(info(kOwnGroup).introduction, "欢迎");

  actions_->refuse(standin::kEditGroupEndpoint, 1, "");
  // The refusal was replaced on the line before, so this second press meets a failed request and
  // not the same refusal again.
  actions_->setOffline(standin::kEditGroupEndpoint, true);
  pressInTop("保存");
  // The count runs from the start of the test: the refused press was the first request, so two
  // means that this press was sent too.
  ASSERT_TRUE(waitRequests(standin::kEditGroupEndpoint, 2));
  settleAnswers();
  EXPECT_TRUE(dialogOpen());
  EXPECT_TRUE(toastTexts().empty());
  EXPECT_EQ(info(kOwnGroup).introduction, "欢迎");
}

// The three JSON dialogs: success, refusal and failure each.
TEST_F(PropertyDialogsTest, JsonDialogsPublishOnSuccessOnlyAndToastRefusals) {
  load(kOwnGroup, proto::CT_GROUP);
  // The steps are closures because the dialog does not exist while the table is built; topAs has
  // to look it up when edit runs.
  struct Case {
    const char* path;
    std::function<void()> open;
    std::function<void()> edit;
    std::function<bool()> changed;
  };
  // Each new value differs from the record (30 days, "羽毛球", "老王"), so changed() is false until a
  // save is accepted. For the period, row 5 of the chooser stands for 730.
  const Case cases[] = {
      {standin::kAutoDeleteEndpoint,
       [&] { groups::AutoDeleteSettingDialog::show(*host_, *container_, kOwnGroup); },
       [&] { topAs<groups::AutoDeleteSettingDialog>()->chooser().set_active(5); },
       [&] { return info(kOwnGroup).autoDeleteMessage == 730; }},
      {standin::kGroupKeywordEndpoint,
       [&] { groups::GroupKeywordDialog::show(*host_, *container_, kOwnGroup); },
       [&] { topAs<groups::GroupKeywordDialog>()->field().set_text("网球"); },
       [&] { return info(kOwnGroup).keyword == "网球"; }},
      {standin::kMyNicknameEndpoint,
       [&] { groups::GroupNicknameDialog::show(*host_, *container_, kOwnGroup); },
       [&] { topAs<groups::GroupNicknameDialog>()->field().set_text("小王"); },
       [&] { return info(kOwnGroup).myGroupNickname == "小王"; }},
  };
  // One opened dialog takes three presses per case: refused, failed, accepted. edit runs once, so
  // the last press also proves that the typed value survived the first two.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The previous case ends with its success toast showing, which would otherwise satisfy the
    // wait for the refusal's message at once.
    toasts_->closeAll();
    // Refused: the message, the dialog stays, nothing published.
    settings_->refuse(c.path, 0, "请先开通会员");
    c.open();
    ASSERT_TRUE(dialogOpen());
    c.edit();
    // Taken before the first press and kept for the whole case, so the final before + 1 covers the
    // three presses together.
    const int before = publishes(kOwnGroup);
    pressInTop("保存");
    ASSERT_TRUE(waitFor([&] { return !toastTexts().empty(); }));
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"请先开通会员"});
    EXPECT_TRUE(dialogOpen());
    EXPECT_FALSE(c.changed());
    // Failed: nothing at all.
    settings_->refuse(c.path, 1, "");
    // The answer has just been set back to code 1, which the last press of the case shows to be
    // accepted, so being offline is the sole cause of this failure.
    settings_->setOffline(c.path, true);
    toasts_->closeAll();
    // Includes the refused press, so the wait below needs one request more than this.
    const std::size_t sent = requestsTo(c.path);
    pressInTop("保存");
    ASSERT_TRUE(waitRequests(c.path, sent + 1));
    settleAnswers();
    EXPECT_TRUE(toastTexts().empty());
    EXPECT_TRUE(dialogOpen());
    EXPECT_FALSE(c.changed());
    EXPECT_EQ(publishes(kOwnGroup), before);
    // Accepted: published once, closed, "设置成功".
    settings_->setOffline(c.path, false);
    pressInTop("保存");
    ASSERT_TRUE(waitFor([&] { return !dialogOpen(); }));
    EXPECT_TRUE(c.changed());
    EXPECT_EQ(publishes(kOwnGroup), before + 1);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{groups::kSettingSaved});
  }
  // The single information request is the one made by load; nine presses over three dialogs added
  // none.
  EXPECT_EQ(requestsTo(standin::kGroupInfoPath), 1u);
}

TEST_F(PropertyDialogsTest, KeywordLengthsCountUtf16Units) {
  load(kOwnGroup, proto::CT_GROUP);
  struct Case {
    std::string text;
    bool sent;
  };
  // Two UTF-16 units are the least a keyword may have, except that an empty one clears it. "a" and
  // "羽" are one unit each and are refused, although "羽" takes three bytes in UTF-8. "😀" is one
  // character but a surrogate pair, hence two units, and passes just like "ab".
  const Case cases[] = {{"a", false}, {"😀", true}, {"", true}, {"羽", false}, {"ab", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    toasts_->closeAll();
    groups::GroupKeywordDialog::show(*host_, *container_, kOwnGroup);
    auto* dialog = topAs<groups::GroupKeywordDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->field().set_text(c.text);
    const std::size_t before = requestsTo(standin::kGroupKeywordEndpoint);
    pressInTop("保存");
    if (c.sent) {
      ASSERT_TRUE(waitFor([&] { return !dialogOpen(); }));
      EXPECT_EQ(lastJson(standin::kGroupKeywordEndpoint)["keyword"], c.text);
      EXPECT_EQ(info(kOwnGroup).keyword, c.text);
    } else {
      // Gives a request sent by mistake the time to show up before the count is compared.
      settleAnswers();
      EXPECT_EQ(toastTexts(), std::vector<std::string>{groups::kKeywordTooShort});
      EXPECT_EQ(requestsTo(standin::kGroupKeywordEndpoint), before);
      // The refused dialog is still open; left there, it would keep dialogOpen() true and the next
      // accepted case would never see its dialog close.
      top()->pop();
    }
  }
}

TEST_F(PropertyDialogsTest, AutoDeletePeriodsAreDaysAndAnUnknownOneSelectsNothing) {
  load(kOwnGroup, proto::CT_GROUP);
  groups::AutoDeleteSettingDialog::show(*host_, *container_, kOwnGroup);
  auto* dialog = topAs<groups::AutoDeleteSettingDialog>();
  ASSERT_NE(dialog, nullptr);
  // The record holds 30 days, which is row 2.
  EXPECT_EQ(dialog->chooser().get_active_row_number(), 2);  // "一个月"
  dialog->chooser().set_active(6);                          // "永不"
  EXPECT_EQ(dialog->selectedValue(), 0);
  pressInTop("保存");
  ASSERT_TRUE(waitFor([&] { return !dialogOpen(); }));
  // Compares the whole body, so the 0 for "never" must be sent as a number and not left out as an
  // empty value.
  EXPECT_EQ(lastJson(standin::kAutoDeleteEndpoint),
            (nlohmann::json{{"groupId", kOwnGroup}, {"autoDeleteMessage", 0}}));
  EXPECT_EQ(info(kOwnGroup).autoDeleteMessage, 0);

  // 15 days is not among the offered periods, so the chooser reports -1, GTK's row number for no
  // selection.
  change(kOwnGroup, [](chat::ChatInfo& i) { i.autoDeleteMessage = 15; });
  groups::AutoDeleteSettingDialog::show(*host_, *container_, kOwnGroup);
  dialog = topAs<groups::AutoDeleteSettingDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->chooser().get_active_row_number(), -1);
  EXPECT_EQ(groups::autoDeleteChoiceIndex(730), 5);
}

TEST_F(PropertyDialogsTest, MessageTypesKeepTheRestrictionsTheyDoNotOffer) {
  load(kOwnGroup, proto::CT_GROUP);
  struct Case {
    std::string restriction;
    std::vector<std::string> toggle;  // names whose box is flipped
    std::string sent;
  };
  // A restriction lists the ids of the unticked boxes. "2,4" with one more box unticked becomes
  // "2,4,13"; ticking the boxes of 2 and 4 again leaves "". Id 12 has no box, so it is kept
  // whatever the user does, and unticking the box of id 1 turns "2,12" into "1,2,12".
  const Case cases[] = {
      {"", {}, ""},
      {"2,4", {"语音通话"}, "2,4,13"},
      {"12", {}, "12"},
      {"2,12", {"文本消息"}, "1,2,12"},
      {"2,4", {"图片消息", "文件消息"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restriction + " -> " + c.sent);
    change(kOwnGroup, [&](chat::ChatInfo& i) { i.msgTypeLimit = c.restriction; });
    ASSERT_TRUE(chat::openChatInfoDialog(chat::kDialogMsgTypeLimit, *container_, *host_,
                                         {kOwnGroup, proto::CT_GROUP, "群", c.restriction}));
    auto* dialog = topAs<groups::MsgTypeLimitDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->entries().size(), 11u);
    for (const auto& entry : dialog->entries()) {
      // Spelled out per case instead of parsing the string. For "" and "12" it is false
      // throughout, so each box starts ticked.
      const bool limited = (c.restriction == "2,4" && (entry.id == "2" || entry.id == "4")) ||
                           (c.restriction == "2,12" && entry.id == "2");
      EXPECT_EQ(dialog->checkOf(entry.name)->get_active(), !limited) << entry.name;
    }
    for (const std::string& name : c.toggle) {
      Gtk::CheckButton* box = dialog->checkOf(name);
      // Flips the current state, so the same step unticks an allowed type in one case and ticks a
      // restricted one in another.
      box->set_active(!box->get_active());
    }
    const int before = publishes(kOwnGroup);
    // This dialog's button label has a space in it, unlike "保存" in the others, and the button is
    // looked up by its label.
    pressInTop("保 存");
    ASSERT_TRUE(waitFor([&] { return !dialogOpen(); }));
    EXPECT_EQ(lastJson(standin::kMsgTypeLimitEndpoint),
              (nlohmann::json{{"groupId", kOwnGroup}, {"type", c.sent}}));
    EXPECT_EQ(info(kOwnGroup).msgTypeLimit, c.sent);
    // Holds for the cases that send back the value they started with as well: an accepted save
    // publishes even when nothing differs.
    EXPECT_EQ(publishes(kOwnGroup), before + 1);
  }
}

TEST_F(PropertyDialogsTest, RefusedMessageTypesKeepTheChoices) {
  load(kOwnGroup, proto::CT_GROUP);
  groups::MsgTypeLimitDialog::show(*host_, *container_, kOwnGroup, "2,4");
  auto* dialog = topAs<groups::MsgTypeLimitDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->checkOf("语音消息")->set_active(false);
  settings_->refuse(standin::kMsgTypeLimitEndpoint, 0, "操作太频繁");
  pressInTop("保 存");
  // The toast is the sign that the refusal has been handled; checking the dialog earlier would
  // prove nothing.
  ASSERT_TRUE(waitFor([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"操作太频繁"});
  ASSERT_TRUE(dialogOpen());
  // Looked up again after the answer, so the check concerns the dialog now on top. The unticked
  // box stays as the user left it while the record keeps "2,4".
  EXPECT_FALSE(topAs<groups::MsgTypeLimitDialog>()->checkOf("语音消息")->get_active());
  EXPECT_EQ(info(kOwnGroup).msgTypeLimit, "2,4");
}

}  // namespace
