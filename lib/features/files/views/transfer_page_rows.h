// The pieces of the file transfer page: the friend card, a device row with its platform
// tile, a queue row whose values follow the progress stream, a finished row, and the usage
// notes dialog. Each is built from one record and calls back for its buttons.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>

#include <functional>
#include <memory>
#include <string>

#include "features/files/transfer_state.h"
#include "ui/theme/palette.h"

namespace Gtk {
class Label;
class ProgressBar;
}  // namespace Gtk

namespace files {

inline constexpr int kPlatformTileSize = 48;
inline constexpr int kTransferBarWidth = 150;
inline constexpr int kTransferBarHeight = 6;
inline constexpr int kUsageNotesWidth = 600;
inline constexpr int kUsageNotesHeight = 420;

void addTransferPageCss();

// A bold section title.
Gtk::Label* transferSectionTitle(const std::string& text);
// A grey text centred in a band 100 high: the empty lists.
Gtk::Widget* transferEmptyBand(const std::string& text);
// A flat text button in the primary colour.
Gtk::Button* transferTextButton(const std::string& label, std::function<void()> onPressed);

// The 48 by 48 tile of a device row; `icon` is an asset path, "" for an empty tile.
class PlatformTile : public Gtk::DrawingArea {
 public:
  explicit PlatformTile(std::string icon);
  const std::string& icon() const { return icon_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string icon_;
};

// A small picture from the page's assets, painted in one colour.
class TintedIcon : public Gtk::DrawingArea {
 public:
  TintedIcon(std::string icon, int size, ui::Argb color, const std::string& accessibleName);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string icon_;
  int size_;
  ui::Argb color_;
};

struct FriendCardActions {
  std::function<void()> connect;
  std::function<void()> disconnect;
  std::function<void(bool pickFiles)> pick;
};
Gtk::Widget* buildFriendCard(const FriendConnectionState& state, const FriendCardActions& actions);

Gtk::Widget* buildDeviceRow(const TransferDevice& device, std::function<void(bool pickFiles)> pick);

// A row of a queue. Its texts are set by refresh(), which the page calls at most once a
// frame; a value that did not change is not set again.
class QueueRow : public Gtk::Box {
 public:
  QueueRow(std::shared_ptr<TransferQueueItem> item, bool sending, std::function<void()> onClose);

  const std::shared_ptr<TransferQueueItem>& item() const { return item_; }
  // The last value of the side's stream that reached this row (0 before the first).
  double streamValue = 0;
  // Shows `value`, the item's speed and its file count.
  void refresh(double value);

  Gtk::Label& speedLabel() const { return *speed_; }
  Gtk::Label& countLabel() const { return *count_; }
  Gtk::Label& percentLabel() const { return *percent_; }
  Gtk::ProgressBar& bar() const { return *bar_; }

 private:
  std::shared_ptr<TransferQueueItem> item_;
  std::function<void()> onClose_;
  Gtk::Label* speed_ = nullptr;
  Gtk::Label* count_ = nullptr;
  Gtk::ProgressBar* bar_ = nullptr;
  Gtk::Label* percent_ = nullptr;
  double shownValue_ = -1;
};

// A finished row: sent rows show a full bar and "100%", received rows the folder button.
Gtk::Widget* buildFinishedRow(const TransferQueueItem& item, bool sent,
                              std::function<void()> openFolder);

// The usage notes over the window of `context`; a click outside closes them.
void showUsageNotes(Gtk::Widget& context);

}  // namespace files
