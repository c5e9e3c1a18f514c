// BoardFormPage: the modal dialog that creates a board (no board given) or changes the
// name and avatar of one (edit mode, fixed when it opens). "保 存" checks the avatar, the
// name and its length, uploads a newly picked avatar under the loading indicator and sends
// createBoard or editBoard; a success closes the dialog with the result map:
//   create  {id: data.id, name, avatar: the uploaded address, memberNum 0, groupNum 0}
//   edit    {id, name, avatar: the new or the unchanged address}
// Any failure (a refusal, no answer, an unreadable or failed upload) keeps the dialog open
// with its input. "关 闭" and a tap outside close it without a result.
//
//   std::optional<nlohmann::json> made = co_await community::showBoardForm(widget, {});
//
// Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/community/views/board_dialog.h"
#include "features/files/file_pickers.h"

namespace community {

class BoardAvatarPreview;

inline constexpr int kBoardFormWidth = 351;
inline constexpr int kBoardFormHeight = 349;

class BoardFormPage : public Gtk::Box {
 public:
  BoardFormPage(ui::DialogRoute& route, std::optional<nlohmann::json> board);
  ~BoardFormPage() override;

  bool editMode() const { return board_.has_value(); }
  // The current avatar: the board's address, or the path of the file picked here.
  const std::string& avatar() const { return avatar_; }
  bool avatarChanged() const { return avatarChanged_; }
  bool saving() const { return *busy_; }

  // The avatar area and "点击上传板块头像" / "重新选择": the picker.
  void pickBoardAvatar();
  // What the picker chose (empty: cancelled): size check, then the new avatar.
  void takePickedAvatar(const std::vector<files::PickedFile>& picked);
  // "保 存".
  void saveBoardForm();

  Gtk::Button& avatarButton() { return avatarButton_; }
  Gtk::Button& avatarTextButton() { return avatarText_; }
  Gtk::Entry& nameField() { return name_; }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Button& saveButton() { return save_; }
  BoardAvatarPreview& preview() { return *preview_; }

 private:
  void showAvatar();

  std::optional<nlohmann::json> board_;
  std::string avatar_;
  bool avatarChanged_ = false;
  std::function<void(nlohmann::json)> done_;
  Gtk::Button avatarButton_;
  Gtk::Button avatarText_;
  Gtk::Entry name_;
  Gtk::Button close_{"关 闭"};
  Gtk::Button save_{"保 存"};
  BoardAvatarPreview* preview_ = nullptr;
  std::shared_ptr<bool> busy_ = std::make_shared<bool>(false);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows the form over the window of `context`; `done` gets the result map, or none.
std::shared_ptr<ui::DialogRoute> pushBoardForm(Gtk::Widget& context,
                                               std::optional<nlohmann::json> board,
                                               BoardDialogDone done = {});
// The same, awaited.
core::Task<std::optional<nlohmann::json>> showBoardForm(Gtk::Widget& context,
                                                        std::optional<nlohmann::json> board);

}  // namespace community
