// BoardSettingsPage ("板块管理"): the modal dialog of a board's owner and administrators,
// opened with the board map that the list row also holds; it writes a rename, a new avatar
// and saved settings into that map, so the row has them at once. Roles, from the map:
// the owner (created it, or isAdmin 100) gets the visibility switch, the publishing
// choices, "更多" → "编辑板块" and "保存设置"; an administrator (isAdmin 2) "删除板块";
// everyone the header card, whose tap opens the members. Results:
//   after a save     {name, avatar, visibleRange, publishAuthority}
//   after a delete   {delete: 1}
//   the close button or a tap outside: none
// Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/community/board_admin.h"
#include "features/community/community_slots.h"
#include "features/community/views/board_dialog.h"
#include "ui/common/tap_area.h"

namespace community {

class BoardAvatarPreview;

inline constexpr int kBoardSettingsMaxWidth = 480;
inline constexpr int kBoardSettingsMaxHeight = 680;

// An 18 by 18 ring; selected: accent ring and an 8 by 8 dot.
class OptionRadioMark : public Gtk::DrawingArea {
 public:
  OptionRadioMark();
  void setSelected(bool selected);
  bool selected() const { return selected_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  bool selected_ = false;
};

class PublishOptionTile;

class BoardSettingsPage : public Gtk::Box {
 public:
  BoardSettingsPage(ui::DialogRoute& route, BoardHolder board);
  ~BoardSettingsPage() override;

  const BoardRoles& roles() const { return roles_; }
  bool onlyMe() const { return onlyMe_; }
  const std::string& publishKey() const { return publishKey_; }
  bool saving() const { return *saving_; }

  void chooseVisibility(bool onlyMe);
  void choosePublish(const std::string& key);
  // "保存设置"; a tap while a save runs does nothing.
  void saveBoardSettings();
  // "删除板块": the confirmation, whose "确认" deletes.
  std::shared_ptr<ui::DialogRoute> confirmDeleteBoard();
  // "更多" → "编辑板块": the form in edit mode; its result renames the board in the map.
  void openBoardFormFromSettings();
  // The header card's tap.
  void openMembers();

  Gtk::Button& closeButton() { return close_; }
  ui::TapArea& headerCard() { return *card_; }
  Gtk::Label& cardName() { return cardName_; }
  Gtk::Label& cardCount() { return cardCount_; }
  BoardAvatarPreview& cardAvatar() { return *cardAvatar_; }
  // Null when the role does not have them.
  Gtk::Button* moreButton() { return more_; }
  // The menu of "更多" once it was opened.
  Gtk::Widget* moreMenu() { return moreMenu_; }
  Gtk::Widget* settingsSection() { return section_; }
  Gtk::Button* onlyMeHalf() { return onlyMeHalf_; }
  Gtk::Button* everyoneHalf() { return everyoneHalf_; }
  Gtk::Button* saveButton() { return save_; }
  Gtk::Button* deleteButton() { return delete_; }
  // The tiles in display order (empty without the settings section).
  std::vector<PublishOptionTile*> optionTiles() const { return tiles_; }

 private:
  void showCard();
  void showChoices();
  void showSaving();
  Gtk::Widget* buildSection();

  BoardHolder board_;
  BoardRoles roles_;
  bool onlyMe_ = false;
  std::string publishKey_;
  std::function<void(nlohmann::json)> done_;
  Gtk::Button close_;
  ui::TapArea* card_ = nullptr;
  BoardAvatarPreview* cardAvatar_ = nullptr;
  Gtk::Label cardName_;
  Gtk::Label cardCount_;
  Gtk::Button* more_ = nullptr;
  Gtk::Widget* moreMenu_ = nullptr;
  Gtk::Widget* section_ = nullptr;
  Gtk::Button* onlyMeHalf_ = nullptr;
  Gtk::Button* everyoneHalf_ = nullptr;
  std::vector<PublishOptionTile*> tiles_;
  Gtk::Button* save_ = nullptr;
  Gtk::Widget* saveLabel_ = nullptr;
  Gtk::Widget* saveSpinner_ = nullptr;
  Gtk::Button* delete_ = nullptr;
  std::shared_ptr<bool> saving_ = std::make_shared<bool>(false);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One publishing choice: icon box, title and subtitle, the radio mark; a tap chooses it.
class PublishOptionTile : public ui::TapArea {
 public:
  PublishOptionTile(const PublishOption& option, std::function<void()> onTap);
  const std::string& key() const { return key_; }
  void setSelected(bool selected);
  bool selected() const { return mark_.selected(); }

 private:
  std::string key_;
  OptionRadioMark mark_;
};

// Shows the settings of the held board over the window of `context`; `done` gets the
// result map, or none.
std::shared_ptr<ui::DialogRoute> pushBoardSettings(Gtk::Widget& context, BoardHolder board,
                                                   BoardDialogDone done = {});
core::Task<std::optional<nlohmann::json>> showBoardSettings(Gtk::Widget& context,
                                                            BoardHolder board);

}  // namespace community
