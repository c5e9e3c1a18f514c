/*
 * Builds the profile form, fills it from the stored profile and sends the edits back. Avatar and
 * nickname start from the session's user, while the other values arrive with the load that the
 * constructor starts. Texts chosen in the pickers and the gender box are kept in members next to
 * the widgets, and a save reads those members. Loads run in a task scope of their own, apart from
 * avatar changes and saves, so a retry cancels only loads. Pickers answer through a shared pointer
 * to the form that the destructor clears.
 */
#include "features/account/views/profile_edit_dialog.h"

#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/textview.h>

#include <exception>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/text/json_text.h"
#include "core/text/plain_text.h"
#include "features/account/api.h"
#include "features/account/avatar_upload.h"
#include "features/account/medals.h"
#include "features/account/profile_api.h"
#include "features/account/profile_values.h"
#include "features/account/views/avatar_preview.h"
#include "features/account/views/profile_css.h"
#include "features/account/views/profile_date_picker.h"
#include "features/account/views/region_picker.h"
#include "ui/dialogs/edit_dialog.h"

namespace account {

namespace {

constexpr int kAvatarSide = 52;
// The avatar is centred on this ground, which leaves (56 - 52) / 2 = 2 pixels around it.
constexpr int kAvatarGround = 56;
constexpr int kProfileCardPadding = 18;
constexpr int kProfileColumnSpacing = 12;
constexpr int kRowSpacing = 8;
constexpr int kLabelWidth = 50;
constexpr int kIntroductionLines = 3;
constexpr int kLineHeight = 20;
constexpr const char* kGenders[] = {"男", "女", "其他"};
// Has to be one of kGenders, because it is used as an id to select the entry.
constexpr const char* kDefaultGender = "男";
constexpr const char* kNicknameTooLong = "昵称过长";
constexpr const char* kNoIntroduction = "请填写个人简介";
constexpr const char* kIntroductionTooLong = "个人简介过长";
constexpr const char* kSaved = "保存成功";
constexpr const char* kLoading = "正在加载资料…";
constexpr const char* kLoadFailed = "资料加载失败，暂不能保存";

// A filled box with a 50 wide label at its start.
Gtk::Box* labelledRow(const std::string& label, Gtk::Widget& field) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kRowSpacing);
  row->get_style_context()->add_class("profile-row");
  auto* name = Gtk::make_managed<Gtk::Label>(label);
  name->get_style_context()->add_class("profile-label");
  name->set_size_request(kLabelWidth, -1);
  name->set_xalign(0);
  row->pack_start(*name, false, false);
  row->pack_start(field, true, true);
  return row;
}

// The label must stay the button's direct child: showPickerText casts the child to Gtk::Label
// without a check.
Gtk::Button* pickerField() {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("profile-picker-field");
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_xalign(0);
  button->add(*label);
  return button;
}

// An empty text shows the hint and adds the "empty" style class; a later non-empty text removes
// the class again, so the field can go back and forth.
void showPickerText(Gtk::Button& field, const std::string& text, const std::string& hint) {
  auto* label = static_cast<Gtk::Label*>(field.get_child());
  label->set_text(text.empty() ? hint : text);
  auto style = field.get_style_context();
  if (text.empty()) {
    style->add_class("empty");
  } else {
    style->remove_class("empty");
  }
}

}  // namespace

ProfileEditDialog::ProfileEditDialog(ui::DialogRoute& route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kProfileColumnSpacing), route_(route.weak_from_this()) {
  addProfileCss();
  refreshTaskInfo();

  // Avatar row.
  auto* avatarRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kProfileColumnSpacing);
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  auto* ground = Gtk::make_managed<Gtk::Box>();
  ground->get_style_context()->add_class("profile-avatar-ground");
  ground->set_size_request(kAvatarGround, kAvatarGround);
  avatar_ = Gtk::make_managed<AvatarPreview>(kAvatarSide);
  avatar_->setValue(core::currentUser.avatarurl());
  ground->set_center_widget(*avatar_);
  overlay->add(*ground);
  auto* badge = Gtk::make_managed<Gtk::Button>();
  badge->get_style_context()->add_class("avatar-camera-badge");
  auto* camera = Gtk::make_managed<Gtk::Image>();
  camera->set_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_MENU);
  badge->set_image(*camera);
  badge->set_tooltip_text("更换头像");
  badge->set_halign(Gtk::ALIGN_END);
  badge->set_valign(Gtk::ALIGN_END);
  badge->signal_clicked().connect([this] { changeAvatar(); });
  overlay->add_overlay(*badge);
  avatarRow->pack_start(*overlay, false, false);
  auto* changeButton = Gtk::make_managed<Gtk::Button>("更换头像");
  changeButton->get_style_context()->add_class("profile-link-button");
  changeButton->set_valign(Gtk::ALIGN_CENTER);
  changeButton->signal_clicked().connect([this] { changeAvatar(); });
  avatarRow->pack_start(*changeButton, false, false);
  pack_start(*avatarRow, false, false);

  nickname_ = Gtk::make_managed<Gtk::Entry>();
  nickname_->set_has_frame(false);
  nickname_->set_placeholder_text("请输入昵称");
  nickname_->set_text(core::currentUser.nickname());
  pack_start(*labelledRow("昵称", *nickname_), false, false);

  // The introduction grows from one to three lines; the hint is drawn while it is empty.
  introduction_ = Gtk::make_managed<Gtk::TextView>();
  introduction_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Tab moves the focus on to the next field instead of typing a tab character.
  introduction_->set_accepts_tab(false);
  introduction_->set_size_request(-1, kLineHeight);
  auto* introOverlay = Gtk::make_managed<Gtk::Overlay>();
  introOverlay->add(*introduction_);
  auto* introHint = Gtk::make_managed<Gtk::Label>("请输入个人简介（最多100字）");
  introHint->get_style_context()->add_class("avatar-hint");
  introHint->set_halign(Gtk::ALIGN_START);
  introHint->set_valign(Gtk::ALIGN_START);
  introOverlay->add_overlay(*introHint);
  // Clicks on the hint go through to the text view beneath; otherwise the label would catch them.
  introOverlay->set_overlay_pass_through(*introHint, true);
  introduction_->get_buffer()->signal_changed().connect([this, introHint] {
    introHint->set_visible(introductionText().empty());
    // Counts the lines separated by breaks in the buffer, not wrapped ones: one break asks for 2 *
    // 20 = 40 pixels, and five breaks for min(6, 3) * 20 = 60.
    const int lines = std::min(introduction_->get_buffer()->get_line_count(), kIntroductionLines);
    introduction_->set_size_request(-1, lines * kLineHeight);
  });
  pack_start(*labelledRow("简介", *introOverlay), false, false);

  gender_ = Gtk::make_managed<Gtk::ComboBoxText>();
  // Id and text are the same string, so a stored gender can be used directly as the id to select.
  for (const char* g : kGenders) gender_->append(g, g);
  // Selected before the handler is connected, so the box shows the default while genderText_ stays
  // empty until a load or the user sets it.
  gender_->set_active_id(kDefaultGender);
  gender_->signal_changed().connect([this] {
    if (!settingGender_) genderText_ = gender_->get_active_text();
  });
  birthdayField_ = pickerField();
  birthdayField_->signal_clicked().connect([this] { openBirthday(); });
  auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kRowSpacing);
  pair->set_homogeneous(true);
  pair->pack_start(*labelledRow("性别", *gender_), true, true);
  pair->pack_start(*labelledRow("生日", *birthdayField_), true, true);
  pack_start(*pair, false, false);

  regionField_ = pickerField();
  regionField_->signal_clicked().connect([this] { openRegion(); });
  pack_start(*labelledRow("所在地", *regionField_), false, false);
  // The texts are still empty here, so both fields start with their hints.
  showPickerTexts();

  auto* statusRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kRowSpacing);
  status_ = Gtk::make_managed<Gtk::Label>();
  status_->get_style_context()->add_class("profile-status");
  statusRow->pack_start(*status_, false, false);
  retry_ = Gtk::make_managed<Gtk::Button>("重试");
  retry_->get_style_context()->add_class("profile-link-button");
  retry_->signal_clicked().connect([this] { retryLoad(); });
  statusRow->pack_start(*retry_, false, false);
  pack_start(*statusRow, false, false);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kProfileColumnSpacing);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->pack_start(*Gtk::make_managed<ui::EditDialogCancelButton>(ui::popWith(route)), false,
                      false);
  saveButton_ = Gtk::make_managed<ui::EditDialogConfirmButton>(
      "保存资料", [this] { save(); }, "object-select-symbolic");
  saveButton_->get_style_context()->add_class("profile-save");
  buttons->pack_start(*saveButton_, false, false);
  pack_end(*buttons, false, false);

  // The load starts after show_all() because setLoad hides the retry button, and a later
  // show_all() would bring it back. It also needs the status label and both buttons to exist.
  show_all();
  retryLoad();
}

// A picker callback may hold a lock on the shared pointer while the form goes away, so the pointer
// inside is cleared too. That is why the callbacks test both the lock and the pointer it holds.
ProfileEditDialog::~ProfileEditDialog() { *self_ = nullptr; }

// Keeps load_ and the widgets in step, so the state should be changed only through here. The save
// button works only when loaded, the status text shows in the other two states, and the retry
// button only after a failure.
void ProfileEditDialog::setLoad(Load load) {
  load_ = load;
  saveButton_->set_sensitive(load == Load::loaded);
  status_->set_visible(load != Load::loaded);
  retry_->set_visible(load == Load::failed);
  status_->set_text(load == Load::failed ? kLoadFailed : kLoading);
  auto style = status_->get_style_context();
  if (load == Load::failed) {
    style->add_class("failed");
  } else {
    style->remove_class("failed");
  }
}

// Serves the first load as well as the retry button. Older loads are cancelled before the new one
// starts, so that two answers don't compete to fill the form.
void ProfileEditDialog::retryLoad() {
  loadTasks_.cancelAll();
  setLoad(Load::loading);
  loadTasks_.spawn(runLoad());
}

// A failed answer leaves the fields as they are and only switches the state. The state becomes
// loaded last, after the values are in place, so a save can't run on a half-filled form.
core::Task<void> ProfileEditDialog::runLoad() {
  auto request = getUserData();
  const std::string answer = co_await std::move(request);
  if (!isSuccessAnswer(answer)) {
    setLoad(Load::failed);
    co_return;
  }
  // A code 1 answer without a record keeps the start values but still allows saving.
  if (auto values = decodeUserData(answer)) {
    // Setting the text fires the buffer's changed handler, which also updates the hint and the
    // height.
    introduction_->get_buffer()->set_text(values->introduction);
    // The flag keeps the changed handler from replacing the stored gender with the shown one. If
    // the stored gender is empty, the box shows 男 but genderText_ stays empty, so the default
    // isn't taken for a choice.
    settingGender_ = true;
    genderText_ = values->gender;
    gender_->set_active_id(values->gender.empty() ? kDefaultGender : values->gender);
    settingGender_ = false;
    // The text is what the field shows; the date is what the picker opens at. Both have to change
    // together, as in setBirthday.
    birthdayText_ = values->birthdayText;
    birthday_ = values->birthday;
    regionText_ = values->region;
    locationCode_ = values->locationCode;
    showPickerTexts();
  }
  setLoad(Load::loaded);
}

void ProfileEditDialog::showPickerTexts() {
  showPickerText(*birthdayField_, birthdayText_, "请选择生日");
  showPickerText(*regionField_, regionText_, "请选择所在地");
}

std::string ProfileEditDialog::introductionText() const {
  return introduction_->get_buffer()->get_text();
}

void ProfileEditDialog::openBirthday() {
  std::weak_ptr<ProfileEditDialog*> self = self_;
  // Without a stored date birthday_ is empty and the picker opens at today.
  openBirthdayPicker(*this, birthday_, [self](CalendarDate date) {
    if (auto form = self.lock(); form && *form) (*form)->setBirthday(date);
  });
}

void ProfileEditDialog::setBirthday(const CalendarDate& date) {
  // Confirming the date already held keeps the loaded text instead of formatting it anew.
  if (birthday_ && *birthday_ == date) return;
  birthday_ = date;
  birthdayText_ = birthdayTextOf(date);
  showPickerTexts();
}

void ProfileEditDialog::openRegion() {
  std::weak_ptr<ProfileEditDialog*> self = self_;
  openRegionPicker(*this, locationCode_, [self](RegionChoice choice) {
    if (auto form = self.lock(); form && *form) (*form)->setRegion(choice);
  });
}

void ProfileEditDialog::setRegion(const RegionChoice& choice) {
  // The field shows the three names joined by spaces, such as "广东省 深圳市 南山区". The code is kept
  // beside it and presets the picker the next time it opens.
  regionText_ = choice.province + " " + choice.city + " " + choice.district;
  locationCode_ = choice.code;
  showPickerTexts();
}

void ProfileEditDialog::changeAvatar() { tasks_.spawn(runAvatar()); }

// Picks a file, uploads it and then updates the preview. With no path picked or a change that
// isn't ok, the coroutine ends before anything in the form is touched.
core::Task<void> ProfileEditDialog::runAvatar() {
  auto picking = pickAvatarPath(toplevelOf(*this));
  std::optional<std::string> path = co_await std::move(picking);
  if (!path) co_return;
  // The namespace is needed: inside the class the plain name finds the member changeAvatar(),
  // which takes no path.
  auto changing = account::changeAvatar(*path);
  AvatarChange change = co_await std::move(changing);
  if (!change.ok) co_return;
  app::showToast(kChangeDone);
  // The dialog stays open; its avatar follows the change.
  avatar_->setValue(change.avatarUrl);
  loadMyMedals();
  refreshCurrentUser();
}

void ProfileEditDialog::save() {
  // The button is already off in this state, but save() is public and can be called without it.
  if (load_ != Load::loaded) return;
  tasks_.spawn(runSave());
}

// Runs in two stages: the nickname by its own request, and only if it changed, then the remaining
// values together. A failure in either stage closes the loading display, shows a message and
// leaves the form open.
core::Task<void> ProfileEditDialog::runSave() {
  // Nickname and introduction are copied before the first wait, so the texts that pass the length
  // checks are the ones sent, even if the fields change meanwhile.
  const std::string nickname = nickname_->get_text();
  const std::string introduction = introductionText();
  // Lengths are counted in UTF-16 units: a common Chinese character counts 1, most emoji 2 or
  // more.
  if (core::utf16Length(nickname) > kNicknameMaxLength) {
    app::showToast(kNicknameTooLong);
    co_return;
  }
  if (introduction.empty()) {
    app::showToast(kNoIntroduction);
    co_return;
  }
  if (core::utf16Length(introduction) > kIntroductionMaxLength) {
    app::showToast(kIntroductionTooLong);
    co_return;
  }
  app::showLoading();
  if (nickname != core::currentUser.nickname()) {
    auto counting = editCount("nicknameEditNumber");
    // Read before the nickname is sent, because the reward notice below depends on the count as it
    // stood before this edit.
    const std::int64_t count = co_await std::move(counting);
    std::optional<proto::UserEditResponse> answer;
    try {
      auto request = editNickname(nickname);
      answer = co_await std::move(request);
    } catch (const std::exception& e) {
      // An exception is logged and leaves the answer empty; the check below then treats it as a
      // network error, while a refusal by the server shows the server's own message.
      core::appLog(e.what());
    }
    if (!answer || answer->header().code() != proto::CS_SUCCESS) {
      app::closeLoading();
      app::showToast(answer ? answer->header().message() : kNetworkError);
      co_return;
    }
    if (count == 0) showRewardNotice(kNicknameReward);
    // The session takes the new name at once. If the second stage fails, the next save finds the
    // names equal and doesn't send the nickname again.
    core::currentUser.set_nickname(nickname);
    loadMyMedals();
    refreshTaskInfo();
  }
  auto values = saveValuesOf(introduction, genderText_, birthday_, regionText_, locationCode_);
  auto request = saveUserData(std::move(values));
  const std::string text = co_await std::move(request);
  app::closeLoading();
  const auto answer = core::parseJson(text);
  if (!isSuccessAnswer(text)) {
    // find() is used only on an object. The server's msg is shown if it is a string; an answer of
    // another shape gives the general network error.
    const auto msg = answer.is_object() ? answer.find("msg") : answer.end();
    app::showToast(answer.is_object() && msg != answer.end() && msg->is_string()
                       ? msg->get<std::string>()
                       : std::string(kNetworkError));
    co_return;
  }
  refreshCurrentUser();
  app::showToast(kSaved);
  // Only a complete save closes the dialog. The route is held weakly, so nothing is popped if it
  // has already gone.
  if (auto route = route_.lock()) route->pop();
}

std::shared_ptr<ui::DialogRoute> openProfileEditDialog(Gtk::Widget& context) {
  return ui::pushEditDialog(context, kProfileDialogWidth, std::nullopt, [](ui::DialogRoute& r) {
    auto* dialog = Gtk::make_managed<ProfileEditDialog>(r);
    // The form sits in the card and the card in the titled frame; each is managed, so its
    // container owns it.
    auto* card = Gtk::make_managed<ui::EditDialogCard>(*dialog, kProfileCardPadding);
    return Gtk::make_managed<ui::EditDialogFrame>(r, "个人资料", "完善头像和基础信息", *card,
                                                  "avatar-default-symbolic");
  });
}

}  // namespace account
