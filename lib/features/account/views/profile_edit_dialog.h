// ProfileEditDialog (个人资料): avatar, nickname, introduction, gender, birthday and region.
// The avatar changes at once; the rest goes out on "保存资料". Saving waits for the stored
// profile: it stays off while the profile loads and after a failed load (with a retry), so
// that a save never overwrites the stored values with the form's empty start values.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>

#include "core/async/task_scope.h"
#include "features/account/user_data.h"
#include "ui/dialogs/dialog_host.h"

namespace Gtk {
class Button;
class ComboBoxText;
class Entry;
class Label;
class TextView;
}  // namespace Gtk

namespace account {

class AvatarPreview;
struct RegionChoice;

inline constexpr int kProfileDialogWidth = 480;

class ProfileEditDialog : public Gtk::Box {
 public:
  enum class Load { loading, loaded, failed };

  explicit ProfileEditDialog(ui::DialogRoute& route);
  ~ProfileEditDialog() override;

  void changeAvatar();
  void save();
  void retryLoad();
  void openBirthday();
  void openRegion();

  // What the pickers hand back.
  void setBirthday(const CalendarDate& date);
  void setRegion(const RegionChoice& choice);

  Load load() const { return load_; }
  Gtk::Button& saveButton() { return *saveButton_; }
  Gtk::Entry& nicknameField() { return *nickname_; }
  Gtk::TextView& introductionField() { return *introduction_; }
  Gtk::ComboBoxText& genderField() { return *gender_; }
  AvatarPreview& avatar() { return *avatar_; }
  const std::string& genderText() const { return genderText_; }
  const std::string& birthdayText() const { return birthdayText_; }
  const std::string& regionText() const { return regionText_; }
  const std::string& locationCode() const { return locationCode_; }

 private:
  core::Task<void> runLoad();
  core::Task<void> runAvatar();
  core::Task<void> runSave();
  void setLoad(Load load);
  void showPickerTexts();
  std::string introductionText() const;

  std::weak_ptr<ui::DialogRoute> route_;
  std::string genderText_;
  std::string birthdayText_;
  std::string regionText_;
  std::optional<CalendarDate> birthday_;
  std::string locationCode_;
  Load load_ = Load::loading;
  bool settingGender_ = false;

  AvatarPreview* avatar_ = nullptr;
  Gtk::Entry* nickname_ = nullptr;
  Gtk::TextView* introduction_ = nullptr;
  Gtk::ComboBoxText* gender_ = nullptr;
  Gtk::Button* birthdayField_ = nullptr;
  Gtk::Button* regionField_ = nullptr;
  Gtk::Label* status_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  Gtk::Button* saveButton_ = nullptr;
  // The pickers answer through this: a picker left open over a closed form changes nothing.
  std::shared_ptr<ProfileEditDialog*> self_ = std::make_shared<ProfileEditDialog*>(this);
  core::TaskScope loadTasks_;
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> openProfileEditDialog(Gtk::Widget& context);

}  // namespace account
