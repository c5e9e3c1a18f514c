/*
 * Exercises the profile form with its region, birthday and avatar choices, and checks the JSON
 * body that a save sends. Each test serves a record first and then opens the form, which fetches
 * the user data and moves from Load::loading to loaded or failed; saving works only once it is
 * loaded. Choices made in the pickers stay in the form until it is saved, whereas a new avatar is
 * sent at once. A changed nickname travels in its own request ahead of the user data, so a refusal
 * there stops the rest.
 */
#include <gtkmm/calendar.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/textview.h>

#include "features/account/profile_values.h"
#include "features/account/views/avatar_preview.h"
#include "features/account/views/profile_date_picker.h"
#include "features/account/views/profile_edit_dialog.h"
#include "features/account/views/region_picker.h"
#include "features/files/upload_service.h"
#include "profile_test_env.h"

namespace {

using account::ProfileEditDialog;
using Load = account::ProfileEditDialog::Load;

constexpr const char* kGetUserData = "v1/user/get-user-data";
using profiletest::kEditNickname;

// Gives one entry per row, with an empty string for a row whose child is not a label. That keeps
// positions in the result equal to row indexes, which chooseRow() depends on.
std::vector<std::string> rowTexts(Gtk::ListBox& list) {
  std::vector<std::string> out;
  for (auto* row : list.get_children()) {
    auto* label = dynamic_cast<Gtk::Label*>(static_cast<Gtk::ListBoxRow*>(row)->get_child());
    out.push_back(label ? label->get_text() : "");
  }
  return out;
}

// The whole text has to match, so 北京 would not find 北京市.
bool offers(Gtk::ListBox& list, const std::string& name) {
  auto texts = rowTexts(list);
  return std::find(texts.begin(), texts.end(), name) != texts.end();
}

// Selects the row named `name` (what a click on it does).
void chooseRow(Gtk::ListBox& list, const std::string& name) {
  auto texts = rowTexts(list);
  auto it = std::find(texts.begin(), texts.end(), name);
  ASSERT_NE(it, texts.end()) << name;
  // The position in the text list is also the row index; with equal names the first row is taken.
  // Settling afterwards lets the selection refill the lists that depend on it.
  auto* row = list.get_row_at_index(static_cast<int>(it - texts.begin()));
  list.select_row(*row);
  uitest::settle();
}

// An empty result means either that no row is selected or that the selected row holds no label.
std::string selectedText(Gtk::ListBox& list) {
  auto* row = list.get_selected_row();
  if (!row) return "";
  auto* label = dynamic_cast<Gtk::Label*>(row->get_child());
  return label ? label->get_text() : "";
}

class ProfileDialogTest : public profiletest::ProfileEnv {
 protected:
  // A complete record whose parts agree: gender 2 is shown as 女, and code 110101 belongs to the
  // three region names, which lets the region picker preset itself. The birthday is stored as text
  // here but goes out as a number when saved.
  static standin::ProfileRecord stored() {
    standin::ProfileRecord record;
    record.nickname = "旧昵称";
    record.userData = {{"introduction", "你好"},  {"gender", 2},      {"birthday", "2001-2-3"},
                       {"province", "北京市"},    {"city", "市辖区"}, {"district", "东城区"},
                       {"locationCode", "110101"}};
    return record;
  }

  // Returns while the user data may still be on its way; tests that need the finished form use
  // openLoaded().
  ProfileEditDialog* open() {
    account::openProfileEditDialog(*page_);
    uitest::settle();
    return openDialog<ProfileEditDialog>();
  }

  // Waits for the load to end, which includes ending in failure, so callers check load()
  // themselves. ASSERT macros need a function returning void, hence EXPECT and the explicit null
  // return.
  ProfileEditDialog* openLoaded() {
    auto* dialog = open();
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return nullptr;
    EXPECT_TRUE(waitFor([&] { return dialog->load() != Load::loading; }));
    return dialog;
  }

  void setIntroduction(ProfileEditDialog& dialog, const std::string& text) {
    dialog.introductionField().get_buffer()->set_text(text);
  }

  // The form closes itself only after a successful save, so the empty dialog list is the signal to
  // wait for. Callers then read savedBodies() and no longer touch the dialog.
  void saveAndWaitClosed(ProfileEditDialog& dialog) {
    click(dialog, "保存资料");
    ASSERT_TRUE(waitFor([&] { return ui::openDialogs(*page_).empty(); })) << "still open";
  }

  template <class Picker>
  Picker* picker() {
    return openDialog<Picker>();
  }
};

TEST_F(ProfileDialogTest, SavingWaitsForTheStoredProfile) {
  serve(stored());
  // Long enough that a loaded machine cannot let the answer overtake the checks before it.
  profile_->setDelay(kGetUserData, std::chrono::seconds(3));
  // open() is used because openLoaded() would wait until the loading state checked here is over.
  auto* dialog = open();
  ASSERT_NE(dialog, nullptr);
  // The nickname is already there although the user data is held back, so it does not depend on
  // that answer.
  EXPECT_EQ(dialog->nicknameField().get_text(), "旧昵称");
  EXPECT_EQ(dialog->load(), Load::loading);
  EXPECT_FALSE(dialog->saveButton().get_sensitive());
  EXPECT_NE(uitest::findLabel(*dialog, "正在加载资料…"), nullptr);
  // The selector shows 男 while nothing is loaded, but no gender was chosen.
  EXPECT_EQ(dialog->genderField().get_active_text(), "男");
  setIntroduction(*dialog, "抢先保存");
  // Calling save() directly goes past the disabled button and shows that the method itself refuses
  // to send while loading. Otherwise the start values could overwrite the stored profile.
  dialog->save();
  testsupport::drainLoop();
  EXPECT_TRUE(profile_->savedBodies().empty());

  ASSERT_TRUE(waitFor([&] { return dialog->load() == Load::loaded; }));
  EXPECT_TRUE(dialog->saveButton().get_sensitive());
  EXPECT_EQ(dialog->genderField().get_active_text(), "女");
  EXPECT_EQ(dialog->birthdayText(), "2001-2-3");
  EXPECT_EQ(dialog->regionText(), "北京市 市辖区 东城区");
  EXPECT_NE(uitest::findButton(*dialog, "北京市 市辖区 东城区"), nullptr);

  // Unchanged nickname: only the user data goes out, with the loaded values.
  setIntroduction(*dialog, "新简介");
  saveAndWaitClosed(*dialog);
  EXPECT_TRUE(service_->requestsTo(kEditNickname).empty());
  ASSERT_EQ(profile_->savedBodies().size(), 1u);
  const auto body = profile_->savedBodies()[0];
  EXPECT_EQ(body["introduction"], "新简介");
  EXPECT_EQ(body["gender"], 2);
  // The loaded text 2001-2-3 has to be turned into seconds even though nobody opened the date
  // picker.
  EXPECT_EQ(body["birthday"], account::birthdaySeconds(account::CalendarDate{2001, 2, 3}));
  EXPECT_EQ(body["locationCode"], "110101");
  EXPECT_TRUE(toasted("保存成功"));
}

TEST_F(ProfileDialogTest, FailedLoadsKeepSavingOffUntilARetrySucceeds) {
  serve(stored());
  struct Case {
    const char* what;
    standin::Reply reply;
  } cases[] = {
      {"no answer", {.status = 500, .body = ""}},
      {"not JSON", {.contentType = "text/html", .body = "<html>502</html>"}},
      {"code other than 1", {.body = standin::jsonEnvelope(nullptr, -1, "服务繁忙")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    profile_->scriptReply(kGetUserData, c.reply);
    // openLoaded() also returns when the load has failed, which is the state wanted here.
    auto* dialog = openLoaded();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->load(), Load::failed);
    EXPECT_FALSE(dialog->saveButton().get_sensitive());
    EXPECT_NE(uitest::findLabel(*dialog, "资料加载失败，暂不能保存"), nullptr);
    setIntroduction(*dialog, "不该被保存");
    dialog->save();
    testsupport::drainLoop();
    EXPECT_TRUE(profile_->savedBodies().empty());

    // From here the service answers with the stored record again, so the retry button can bring
    // the same form from failed to loaded.
    profile_->unscript(kGetUserData);
    click(*dialog, "重试");
    ASSERT_TRUE(waitFor([&] { return dialog->load() == Load::loaded; }));
    EXPECT_TRUE(dialog->saveButton().get_sensitive());
    EXPECT_EQ(dialog->regionText(), "北京市 市辖区 东城区");
    // Closes the form without saving, so that the next case opens a fresh one and starts loading
    // again.
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
  }
}

TEST_F(ProfileDialogTest, CodeOneWithoutARecordEnablesSavingWithStartValues) {
  auto record = stored();
  // The record becomes JSON null while the answer still carries code 1. That is a new profile and
  // not a failed load, so saving has to be possible.
  record.userData = nullptr;
  serve(record);
  auto* dialog = openLoaded();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->load(), Load::loaded);
  EXPECT_TRUE(dialog->saveButton().get_sensitive());
  setIntroduction(*dialog, "第一次填写");
  saveAndWaitClosed(*dialog);
  ASSERT_EQ(profile_->savedBodies().size(), 1u);
  // Comparing the dumped text also fixes the order of the keys and the types: gender and birthday
  // are numbers, and the region parts are empty strings, not null.
  EXPECT_EQ(profile_->savedBodies()[0].dump(),
            R"({"introduction":"第一次填写","gender":3,"birthday":0,"province":"","city":"",)"
            R"("district":"","locationCode":""})");
}

TEST_F(ProfileDialogTest, RegionPickerOffersTheDivisionsAndItsChoiceIsSaved) {
  serve(stored());
  auto* dialog = openLoaded();
  ASSERT_NE(dialog, nullptr);
  click(*dialog, "北京市 市辖区 东城区");
  auto* region = picker<account::RegionPicker>();
  ASSERT_NE(region, nullptr);
  // Preset to the stored code.
  EXPECT_EQ(selectedText(region->provinces()), "北京市");
  EXPECT_EQ(selectedText(region->cities()), "市辖区");
  EXPECT_EQ(selectedText(region->districts()), "东城区");
  EXPECT_TRUE(offers(region->provinces(), "广东省"));
  EXPECT_TRUE(offers(region->provinces(), "新疆维吾尔自治区"));

  chooseRow(region->provinces(), "浙江省");
  EXPECT_TRUE(offers(region->cities(), "杭州市"));
  EXPECT_TRUE(offers(region->cities(), "宁波市"));
  // 市辖区 belonged to the previously selected 北京市; finding it here would mean that the city list was
  // added to and not replaced.
  EXPECT_FALSE(offers(region->cities(), "市辖区"));
  chooseRow(region->cities(), "杭州市");
  EXPECT_TRUE(offers(region->districts(), "西湖区"));
  chooseRow(region->districts(), "西湖区");
  click(*region, "确定");
  EXPECT_EQ(dialog->regionText(), "浙江省 杭州市 西湖区");
  EXPECT_EQ(dialog->locationCode(), "330106");

  // Cancelling the picker changes nothing.
  click(*dialog, "浙江省 杭州市 西湖区");
  region = picker<account::RegionPicker>();
  ASSERT_NE(region, nullptr);
  // The picker opens at the region now in the form, not at the stored 东城区, although nothing has
  // been saved yet.
  EXPECT_EQ(selectedText(region->districts()), "西湖区");
  // Changes the selection inside the picker so that cancelling has something to discard; the form
  // takes over a region on 确定 alone.
  chooseRow(region->provinces(), "广东省");
  click(*region, "取消");
  EXPECT_EQ(dialog->locationCode(), "330106");

  saveAndWaitClosed(*dialog);
  ASSERT_EQ(profile_->savedBodies().size(), 1u);
  const auto body = profile_->savedBodies()[0];
  EXPECT_EQ(body["province"], "浙江省");
  EXPECT_EQ(body["city"], "杭州市");
  EXPECT_EQ(body["district"], "西湖区");
  EXPECT_EQ(body["locationCode"], "330106");
  // The introduction was never touched, so the loaded text has to go out with the new region.
  EXPECT_EQ(body["introduction"], "你好");
}

TEST_F(ProfileDialogTest, DatePickerSetsTheBirthday) {
  auto record = stored();
  // Without this key the form has no date to show, and the button asks for one instead.
  record.userData.erase("birthday");
  serve(record);
  auto* dialog = openLoaded();
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(uitest::findButton(*dialog, "请选择生日"), nullptr);
  click(*dialog, "请选择生日");
  // The newest dialog is last in the list, so back() is the date picker lying over the form.
  auto* calendar = dynamic_cast<Gtk::Calendar*>(uitest::findWidget(
      *ui::openDialogs(*page_).back()->content(),
      [](Gtk::Widget& w) { return dynamic_cast<Gtk::Calendar*>(&w) != nullptr; }));
  ASSERT_NE(calendar, nullptr);
  // No birthday yet: the calendar opens at today.
  guint year = 0, month = 0, day = 0;
  // Gtk::Calendar counts months from 0 while CalendarDate counts from 1, so one is added here for
  // the comparison and taken off again when a month is selected.
  calendar->get_date(year, month, day);
  const auto today = account::todayDate();
  EXPECT_EQ((account::CalendarDate{int(year), int(month) + 1, int(day)}), today);
  auto* picker = ui::openDialogs(*page_).back()->content();

  // A day after today cannot be confirmed.
  calendar->select_month(static_cast<guint>(today.month - 1), static_cast<guint>(today.year + 1));
  uitest::settle();
  EXPECT_FALSE(uitest::findButton(*picker, "确定")->get_sensitive());

  // Month 0 is January, which makes this 1900-01-01. It also leads back from the refused future
  // date, so the confirm button has to become usable again.
  calendar->select_month(0, 1900);
  calendar->select_day(1);
  uitest::settle();
  ASSERT_TRUE(uitest::findButton(*picker, "确定")->get_sensitive());
  click(*picker, "确定");
  // A picked date is padded to two digits, unlike a loaded one, which is shown as it was stored,
  // such as 2001-2-3.
  EXPECT_EQ(dialog->birthdayText(), "1900-01-01");
  EXPECT_NE(uitest::findButton(*dialog, "1900-01-01"), nullptr);

  saveAndWaitClosed(*dialog);
  ASSERT_EQ(profile_->savedBodies().size(), 1u);
  // 1900 lies before 1970, so the seconds are negative; reading them as a signed 64-bit number
  // keeps the sign.
  EXPECT_LT(profile_->savedBodies()[0]["birthday"].get<std::int64_t>(), 0);
  EXPECT_EQ(profile_->savedBodies()[0]["birthday"],
            account::birthdaySeconds(account::CalendarDate{1900, 1, 1}));
}

TEST_F(ProfileDialogTest, LocalChecksSendNothing) {
  serve(stored());
  auto* dialog = openLoaded();
  ASSERT_NE(dialog, nullptr);
  // Each case breaks a single rule and keeps the other field valid, so the toast shows which check
  // stopped the save: 21 units for the nickname, an empty introduction, or 101 characters for it.
  struct Case {
    std::string nickname;
    std::string introduction;
    const char* toast;
  } cases[] = {
      {std::string(21, 'n'), "简介", "昵称过长"},
      {"旧昵称", "", "请填写个人简介"},
      {"旧昵称", std::string(101, 'i'), "个人简介过长"},
  };
  for (const auto& c : cases) {
    dialog->nicknameField().set_text(c.nickname);
    setIntroduction(*dialog, c.introduction);
    click(*dialog, "保存资料");
    EXPECT_TRUE(waitFor([&] { return toasted(c.toast); })) << c.toast;
    // Removes the toast of this case before the next one starts.
    overlay_->closeAll();
  }
  testsupport::drainLoop();
  EXPECT_TRUE(profile_->savedBodies().empty());
  EXPECT_TRUE(service_->requestsTo(kEditNickname).empty());

  // 100 is the longest introduction accepted. The nickname is still the unchanged one from the
  // last case, so it does not get in the way.
  setIntroduction(*dialog, std::string(100, 'i'));
  saveAndWaitClosed(*dialog);
  EXPECT_EQ(profile_->savedBodies().size(), 1u);
}

TEST_F(ProfileDialogTest, ChangedNicknameGoesFirstAndARefusalStopsTheSave) {
  serve(stored());
  auto* dialog = openLoaded();
  ASSERT_NE(dialog, nullptr);
  profile_->scriptEdit(kEditNickname, 3, "昵称已被占用");
  dialog->nicknameField().set_text("抢手昵称");
  click(*dialog, "保存资料");
  ASSERT_TRUE(waitFor([&] { return toasted("昵称已被占用"); }));
  EXPECT_FALSE(overlay_->loadingShown());
  // The user data must not go out after the refusal, or the profile would be saved in part while
  // the user sees an error.
  EXPECT_TRUE(profile_->savedBodies().empty());

  // Lifts the scripted refusal, so the same form can be saved after a correction without being
  // opened again.
  profile_->unscript(kEditNickname);
  dialog->nicknameField().set_text("新昵称");
  saveAndWaitClosed(*dialog);
  // The new name has to arrive in both places: the record at the service and the current user in
  // the program.
  EXPECT_EQ(profile_->record().nickname, "新昵称");
  EXPECT_EQ(core::currentUser.nickname(), "新昵称");
  EXPECT_EQ(profile_->savedBodies().size(), 1u);
  // The first nickname change of the account earns the reward.
  EXPECT_TRUE(noticeShown("首次修改昵称成功，获得5金币"));
}

TEST_F(ProfileDialogTest, AvatarChangesAtOnceWithoutTheRewardAndTheFormStaysOpen) {
  serve(stored());
  auto* dialog = openLoaded();
  ASSERT_NE(dialog, nullptr);
  const std::string path = writePng("face.png", 0x8844ccff);
  // Choosing the file is enough here; unlike in the avatar dialog, no click on a save button
  // follows before the change is sent.
  click(*dialog, "更换头像");
  choose(path);
  ASSERT_TRUE(waitFor([&] { return toasted("修改成功"); }));
  const std::string key = core::blockOn(files::UploadService::uploadKeyForFile(path));
  EXPECT_EQ(store_->objects().count(key), 1u);
  const std::string url = service_->baseUrl() + "cdn/image/" + key;
  EXPECT_EQ(core::currentUser.avatarurl(), url);
  // No reward here, even for a first change; the form stays open and shows the new avatar.
  EXPECT_FALSE(overlay_->hasNotification("accountRewardNotice"));
  EXPECT_EQ(openDialog<ProfileEditDialog>(), dialog);
  EXPECT_EQ(dialog->avatar().value(), url);
  EXPECT_EQ(dialog->avatar().kind(), account::AvatarPreview::Kind::network);
  // The avatar went out on its own, so the other fields of the form are still unsaved.
  EXPECT_TRUE(profile_->savedBodies().empty());
}

}  // namespace
