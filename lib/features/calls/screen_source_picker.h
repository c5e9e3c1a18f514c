// The dialog in which the user picks the screen or window to share during a one-to-one
// call: tabs "屏幕" and "窗口" over grids of ScreenSourceTiles (2 and 3 columns), and
// "取消共享", "关闭" and "分享".
//
//   openScreenSourcePicker(page, [this] { return manager.switchToCamera(); },
//                          [this](DesktopSourcePtr chosen) { if (chosen) share(chosen); });
//
// The list fills 100 ms after opening, a tab tap takes effect 300 ms later, and while the
// dialog is shown the capturer is asked every 3 s to update the sources of the open kind;
// its added and removed events change the list. Once the dialog is taken down no timer
// runs and nothing is asked any more, also for an answer or a delayed step that comes
// later. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/grid.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/state/subscription.h"
#include "features/calls/desktop_source.h"

namespace ui {
class DialogRoute;
class TabBarView;
}  // namespace ui

namespace calls {

class ScreenSourceTile;

inline constexpr auto kPickerFirstRefresh = std::chrono::milliseconds(100);
inline constexpr auto kPickerTabDelay = std::chrono::milliseconds(300);
inline constexpr auto kPickerUpdateInterval = std::chrono::seconds(3);
inline constexpr int kPickerWidth = 640;
inline constexpr int kPickerHeight = 560;

// The picker's state; made with these starting values and nothing else happening.
struct ScreenSourcePickerState {
  std::vector<DesktopSourcePtr> sources;  // unique ids, in the order they came
  SourceType sourceKind = SourceType::Screen;
  DesktopSourcePtr selectedSource;
  std::vector<core::Subscription> subscriptions;
  core::TimerHandle refreshTimer;

  void put(const DesktopSourcePtr& source);  // replaces the entry of its id in place
  void remove(const std::string& id);
};

using SwitchToCamera = std::function<core::Task<void>()>;
using PickerResult = std::function<void(DesktopSourcePtr)>;

class ScreenSourcePicker : public Gtk::Box {
 public:
  // `close` takes the dialog down with a result (none: no source).
  ScreenSourcePicker(SwitchToCamera switchToCamera, std::function<void(DesktopSourcePtr)> close);
  ~ScreenSourcePicker() override;

  const ScreenSourcePickerState& state() const { return state_; }
  // Reloads the sources of sourceKind and re-arms the 3-second update.
  core::Task<void> refreshDesktopSources();
  // Cancels the update timer, the delayed steps and the subscriptions; later events,
  // answers and steps change nothing.
  void disposeScreenSourcePicker();
  bool shown() const { return shown_; }

  ui::TabBarView& tabs() { return *tabs_; }
  // The tiles of a tab (0 screens, 1 windows) in grid order, and the grid.
  std::vector<ScreenSourceTile*> tiles(int tab) const;
  Gtk::Grid& grid(int tab) { return *grids_[tab]; }

 private:
  void startHook();
  void tabTapped(int index);
  void redraw();
  void choose(const DesktopSourcePtr& source);
  void finish(DesktopSourcePtr result);
  void fillGrid(int tab);

  SwitchToCamera switchToCamera_;
  std::function<void(DesktopSourcePtr)> close_;
  ScreenSourcePickerState state_;
  ui::TabBarView* tabs_ = nullptr;
  Gtk::Grid* grids_[2] = {nullptr, nullptr};
  std::map<std::string, ScreenSourceTile*> tiles_;  // by source id
  std::vector<std::unique_ptr<Gtk::Box>> fillers_[2];
  core::TimerHandle firstRefresh_;
  core::TimerHandle tabSwitch_;
  std::shared_ptr<std::function<void()>> rearm_;  // schedules the next 3-second update
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool started_ = false;
  bool shown_ = false;
};

// Opens the picker as a dialog in the window of `context`; `onResult` gets the chosen
// source, or null for "关闭", the close icon, "取消共享" and a dismissal.
std::shared_ptr<ui::DialogRoute> openScreenSourcePicker(Gtk::Widget& context,
                                                        SwitchToCamera switchToCamera,
                                                        PickerResult onResult);

}  // namespace calls
