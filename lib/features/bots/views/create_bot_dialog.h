// CreateBotDialog: the user picks an avatar, names and introduces a new bot; the avatar is
// uploaded, the bot created and its chat opened.
//
//   bots::openCreateBotDialog(anyWidgetInWindow, container);
#pragma once

#include <gtkmm/box.h>

#include <cstddef>
#include <memory>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "ui/dialogs/dialog_host.h"

namespace Gtk {
class Entry;
class Label;
class TextView;
}  // namespace Gtk

namespace core {
class Container;
}

namespace bots {

inline constexpr int kCreateBotWidth = 480;
inline constexpr std::size_t kBotNameCharacters = 20;
inline constexpr std::size_t kBotNameUnits = 20;  // UTF-16 code units, as the service counts
inline constexpr std::size_t kBotIntroductionCharacters = 100;

inline constexpr char kPickAvatarFirst[] = "请选择头像";
inline constexpr char kNameMissing[] = "请填写机器人名称";
inline constexpr char kIntroductionMissing[] = "请填写机器人简介";
inline constexpr char kNameTooLong[] = "机器人名称过长";
inline constexpr char kCreated[] = "创建成功";
inline constexpr char kCreateFailedLog[] = "创建失败";

// The first failing check of an attempt, in order; none when all pass.
const char* createBotCheck(const std::string& avatarPath, const std::string& name,
                           const std::string& introduction);

class CreateBotDialog : public Gtk::Box {
 public:
  CreateBotDialog(ui::DialogRoute& route, core::Container& container);
  ~CreateBotDialog() override;

  void pick();
  void create();

  const std::string& avatarPath() const { return avatarPath_; }
  std::string pickLabel() const;
  Gtk::Entry& nameField() { return *nameField_; }
  Gtk::TextView& introductionField() { return *introField_; }
  std::string name() const;
  std::string introduction() const;
  std::string nameCounter() const;
  std::string introductionCounter() const;
  // The preview shows a decoded picture.
  bool previewShown() const;

 private:
  core::Task<void> runPick();
  core::Task<void> runCreate();
  core::Task<void> showPreview(std::string path);
  void limitName();
  void limitIntroduction();

  std::weak_ptr<ui::DialogRoute> route_;
  core::Container& container_;
  std::string avatarPath_;
  Gtk::Box* previewSlot_ = nullptr;
  bool previewShown_ = false;
  unsigned previewGeneration_ = 0;
  Gtk::Label* pickLabel_ = nullptr;
  Gtk::Entry* nameField_ = nullptr;
  Gtk::Label* nameCounter_ = nullptr;
  Gtk::TextView* introField_ = nullptr;
  Gtk::Label* introCounter_ = nullptr;
  bool limiting_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> openCreateBotDialog(Gtk::Widget& context,
                                                     core::Container& container);

}  // namespace bots
