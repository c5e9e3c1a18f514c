/*
 * Lets the user pick a screen or a window to share and hands the choice to a close callback, null
 * meaning none. Once mapped, the picker subscribes to the capturer and schedules a first fetch;
 * that fetch replaces the source list and starts a repeating update request. Capturer events and
 * taps change the shared state and redraw both grids from it, reusing tiles by source id. Every
 * way out goes through disposeScreenSourcePicker, which stops timers and events, so late callbacks
 * find the picker closed.
 */
#include "features/calls/screen_source_picker.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

#include "core/log/log.h"
#include "features/calls/screen_source_tile.h"
#include "ui/controls/tab_bar.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/theme/theme_css.h"

namespace calls {

namespace {

constexpr int kScreenColumns = 2;
constexpr int kWindowColumns = 3;
constexpr int kGridSpacing = 8;
constexpr int kScreenThumbHeight = 150;
constexpr int kWindowThumbHeight = 100;

void addPickerCss() {
  ui::addThemeCss("screen-source-picker", [](const ui::AppPalette&) {
    return ".screen-source-picker { padding: 16px; }"
           ".screen-source-picker-title { font-size: 16px; }"
           ".screen-source-picker button.app-dialog-button.quiet { color: @textTertiary; }";
  });
}

// Asks the capturer for an update; a failure is only logged.
core::Task<void> requestUpdate(SourceType kind) {
  bool failed = false;
  std::string why;
  try {
    std::vector<SourceType> kinds{kind};
    co_await DesktopCapturer::instance().updateSources(std::move(kinds));
  } catch (const std::exception& e) {
    failed = true;
    why = e.what();
  }
  if (failed) core::appLog("[calls] desktop sources update failed: " + why);
}

// Takes the callback by value: the coroutine keeps its own copy while the picker that started it
// is taken down. Exceptions end here because the task is detached and nobody awaits it.
core::Task<void> runSwitchToCamera(SwitchToCamera switchToCamera) {
  bool failed = false;
  std::string why;
  try {
    if (switchToCamera) co_await switchToCamera();
  } catch (const std::exception& e) {
    failed = true;
    why = e.what();
  }
  if (failed) core::appLog("[calls] switching back to the camera failed: " + why);
}

}  // namespace

// A known id is replaced where it stands, so its tile keeps its place in the grid; a new one goes
// to the end.
void ScreenSourcePickerState::put(const DesktopSourcePtr& source) {
  for (auto& s : sources) {
    if (s->id == source->id) {
      s = source;
      return;
    }
  }
  sources.push_back(source);
}

void ScreenSourcePickerState::remove(const std::string& id) {
  std::erase_if(sources, [&](const DesktopSourcePtr& s) { return s->id == id; });
}

ScreenSourcePicker::ScreenSourcePicker(SwitchToCamera switchToCamera,
                                       std::function<void(DesktopSourcePtr)> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      switchToCamera_(std::move(switchToCamera)),
      close_(std::move(close)) {
  addPickerCss();
  get_style_context()->add_class("screen-source-picker");

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* title = Gtk::make_managed<Gtk::Label>("请选择");
  title->get_style_context()->add_class("screen-source-picker-title");
  header->pack_start(*title, Gtk::PACK_SHRINK);
  header->pack_end(*Gtk::make_managed<ui::CloseChip>([this] { finish(nullptr); }),
                   Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  std::vector<ui::TabBarView::Tab> pages;
  for (int tab = 0; tab < 2; ++tab) {
    pages.push_back({tab == 0 ? "屏幕" : "窗口", [this, tab] {
                       auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
                       scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
                       auto* grid = Gtk::make_managed<Gtk::Grid>();
                       grid->set_row_spacing(kGridSpacing);
                       grid->set_column_spacing(kGridSpacing);
                       grid->set_column_homogeneous(true);
                       grid->set_valign(Gtk::ALIGN_START);
                       scroller->add(*grid);
                       scroller->show_all();
                       // Stays null until the tab bar builds this page, which is why fillGrid and
                       // tiles check for it. The page is filled at once from the sources already
                       // known.
                       grids_[tab] = grid;
                       fillGrid(tab);
                       return scroller;
                     }});
  }
  tabs_ = Gtk::make_managed<ui::TabBarView>(std::move(pages), 0);
  for (int tab = 0; tab < 2; ++tab) {
    tabs_->tabButton(tab).signal_clicked().connect([this, tab] { tabTapped(tab); });
  }
  pack_start(*tabs_, Gtk::PACK_EXPAND_WIDGET);

  auto* stop = Gtk::make_managed<ui::AppDialogButton>(
      "取消共享",
      [this] {
        // Started before finish, which hands control to the close callback and may bring the
        // picker's end.
        runSwitchToCamera(switchToCamera_).detach();
        finish(nullptr);
      },
      false, false);
  auto* dismiss = Gtk::make_managed<ui::AppDialogButton>(
      "关闭", [this] { finish(nullptr); }, false, false);
  dismiss->get_style_context()->add_class("quiet");
  auto* share = Gtk::make_managed<ui::AppDialogButton>(
      "分享", [this] { finish(state_.selectedSource); }, true, false);
  pack_end(
      *Gtk::make_managed<ui::AppDialogButtonRow>(std::vector<Gtk::Widget*>{stop, dismiss, share}),
      Gtk::PACK_SHRINK);
  // Mapping can happen more than once; startHook acts on the first time only.
  signal_map().connect([this] { startHook(); });
  show_all_children();
}

ScreenSourcePicker::~ScreenSourcePicker() {
  // Has to come before the tiles are deleted, so that no event or timer redraws into a
  // half-destroyed picker. The tiles were made with plain new and belong to the map, hence the
  // explicit delete.
  disposeScreenSourcePicker();
  // The tiles go before the grids that hold them.
  for (auto& [id, tile] : tiles_) delete tile;
  tiles_.clear();
  for (auto& fillers : fillers_) fillers.clear();
}

void ScreenSourcePicker::startHook() {
  if (started_) return;
  started_ = true;
  shown_ = true;
  firstRefresh_ =
      core::clock().schedule(kPickerFirstRefresh, [this] { refreshDesktopSources().detach(); });
  DesktopCapturer& capture = DesktopCapturer::instance();
  state_.subscriptions.push_back(capture.onAdded.listen([this](const DesktopSourcePtr& s) {
    if (!shown_) return;
    state_.put(s);
    redraw();
  }));
  state_.subscriptions.push_back(capture.onRemoved.listen([this](const DesktopSourcePtr& s) {
    if (!shown_) return;
    state_.remove(s->id);
    redraw();
  }));
  // The list itself is unchanged here; a redraw passes each source to its tile again.
  state_.subscriptions.push_back(capture.onThumbnailChanged.listen([this](const DesktopSourcePtr&) {
    if (shown_) redraw();
  }));
}

void ScreenSourcePicker::tabTapped(int index) {
  if (!shown_) return;
  // The kind changes only when the timer fires, so until then the periodic update still asks for
  // the previous one.
  tabSwitch_ = core::clock().schedule(kPickerTabDelay, [this, index] {
    state_.sourceKind = index == 1 ? SourceType::Window : SourceType::Screen;
    refreshDesktopSources().detach();
  });
}

// Fetches the sources of the current kind and, on success, replaces the whole list with them. A
// failure leaves the list and the running timer as they were.
core::Task<void> ScreenSourcePicker::refreshDesktopSources() {
  // This shared copy lives in the coroutine and outlasts the picker. After the await it has to be
  // tested before any member, as the picker may be gone by then.
  auto alive = alive_;
  const SourceType kind = state_.sourceKind;
  std::vector<DesktopSourcePtr> found;
  bool failed = false;
  std::string why;
  try {
    std::vector<SourceType> kinds{kind};
    found = co_await DesktopCapturer::instance().getSources(std::move(kinds));
  } catch (const std::exception& e) {
    failed = true;
    why = e.what();
  }
  if (failed) {
    core::appLog("[calls] desktop sources failed: " + why);
    co_return;
  }
  for (const auto& s : found) {
    core::appLog("name: " + s->name + ", id: " + s->id + ", type: " + sourceTypeName(s->type));
  }
  // A picker taken down meanwhile starts no timer and shows nothing.
  if (!*alive || !shown_) co_return;
  // Ends the chain of an earlier fetch, so that two do not run side by side.
  state_.refreshTimer.cancel();
  // A function that schedules its own next run. It refers to itself weakly, as a strong reference
  // would form a cycle and never be freed; rearm_ is the owner, and dropping it ends the chain.
  auto arm = std::make_shared<std::function<void()>>();
  *arm = [this, weak = std::weak_ptr<std::function<void()>>(arm)] {
    state_.refreshTimer = core::clock().schedule(kPickerUpdateInterval, [this, weak] {
      // Reads the kind when the timer fires, so a tab switch takes effect without rearming.
      requestUpdate(state_.sourceKind).detach();
      if (auto again = weak.lock()) (*again)();
    });
  };
  rearm_ = arm;
  (*arm)();
  state_.sources.clear();
  for (const auto& s : found) state_.put(s);
  redraw();
}

// May run several times, from finish, the dialog's result callback and the destructor; each step
// does no harm when repeated.
void ScreenSourcePicker::disposeScreenSourcePicker() {
  shown_ = false;
  *alive_ = false;
  state_.refreshTimer.cancel();
  firstRefresh_.cancel();
  tabSwitch_.cancel();
  rearm_.reset();
  state_.subscriptions.clear();
}

void ScreenSourcePicker::choose(const DesktopSourcePtr& source) {
  if (!shown_) return;
  state_.selectedSource = source;
  redraw();
}

// The callback is moved out before it is called, so a second click or a call from within it
// returns at the top. Nothing of the picker is touched after the call, since closing may destroy
// it.
void ScreenSourcePicker::finish(DesktopSourcePtr result) {
  if (!close_) return;
  auto close = std::move(close_);
  close_ = nullptr;
  disposeScreenSourcePicker();
  close(std::move(result));
}

void ScreenSourcePicker::redraw() {
  fillGrid(0);
  fillGrid(1);
}

// Reads the tiles back in display order, row by row: with 3 columns, index 4 is column 1 of row 1.
std::vector<ScreenSourceTile*> ScreenSourcePicker::tiles(int tab) const {
  std::vector<ScreenSourceTile*> out;
  if (!grids_[tab]) return out;
  const int columns = tab == 1 ? kWindowColumns : kScreenColumns;
  for (int i = 0;; ++i) {
    auto* tile =
        dynamic_cast<ScreenSourceTile*>(grids_[tab]->get_child_at(i % columns, i / columns));
    if (!tile) break;  // the end, or a filler of the first row
    out.push_back(tile);
  }
  return out;
}

// Brings one tab's grid in line with the state: drops tiles without a source, updates or creates
// the rest, moves those whose place changed and pads the first row.
void ScreenSourcePicker::fillGrid(int tab) {
  const SourceType type = tab == 1 ? SourceType::Window : SourceType::Screen;
  const int columns = tab == 1 ? kWindowColumns : kScreenColumns;
  std::vector<DesktopSourcePtr> wanted;
  for (const auto& s : state_.sources) {
    if (s->type == type) wanted.push_back(s);
  }
  // Tiles of records no longer listed for this tab go.
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const bool listed = std::any_of(wanted.begin(), wanted.end(),
                                    [&](const DesktopSourcePtr& s) { return s->id == it->first; });
    // The map holds the tiles of both tabs, so those of the other type are left to that tab's own
    // call.
    if (it->second->source()->type != type || listed) {
      ++it;
      continue;
    }
    delete it->second;
    it = tiles_.erase(it);
  }
  // Checked only after the pruning, so stale tiles go even if the page has not been built.
  Gtk::Grid* grid = grids_[tab];
  if (!grid) return;
  auto onTap = [this](const DesktopSourcePtr& s) { choose(s); };
  const auto& selected = state_.selectedSource;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const bool isSelected = selected && selected->id == wanted[i]->id;
    // A new id yields a null entry here, filled through the reference below.
    ScreenSourceTile*& tile = tiles_[wanted[i]->id];
    if (tile) {
      tile->setInputs(wanted[i], isSelected, onTap);
    } else {
      tile = new ScreenSourceTile(wanted[i], isSelected, onTap);
      tile->thumbnailArea().set_size_request(-1,
                                             tab == 1 ? kWindowThumbHeight : kScreenThumbHeight);
    }
    // Only a tile whose place changed moves: moving makes GTK lay it out anew.
    const int left = static_cast<int>(i) % columns, top = static_cast<int>(i) / columns;
    if (tile->get_parent() == grid && grid->child_property_left_attach(*tile).get_value() == left &&
        grid->child_property_top_attach(*tile).get_value() == top) {
      continue;
    }
    // If the order changes from A, B to B, A, then B leaves cell 1, pushes A out of cell 0 and
    // takes it. A is still owned by the map and, now without a parent, is attached to cell 1 on
    // its own turn. Fillers are pushed out in the same way.
    if (tile->get_parent() == grid) grid->remove(*tile);
    if (Gtk::Widget* there = grid->get_child_at(left, top)) grid->remove(*there);
    grid->attach(*tile, left, top);
    tile->show();
  }
  // A first row with fewer sources than columns keeps the columns' width.
  for (auto& empty : fillers_[tab]) {
    // A filler that a tile pushed out above has no parent any more, and removing it again would be
    // an error.
    if (empty->get_parent() == grid) grid->remove(*empty);
  }
  fillers_[tab].clear();
  // One window in 3 columns gets fillers in columns 1 and 2; a full first row gets none.
  for (std::size_t i = wanted.size(); i < static_cast<std::size_t>(columns); ++i) {
    fillers_[tab].push_back(std::make_unique<Gtk::Box>());
    grid->attach(*fillers_[tab].back(), static_cast<int>(i), 0);
    fillers_[tab].back()->show();
  }
}

std::shared_ptr<ui::DialogRoute> openScreenSourcePicker(Gtk::Widget& context,
                                                        SwitchToCamera switchToCamera,
                                                        PickerResult onResult) {
  // Shared by the two callbacks below, so the result handler can reach the picker that the builder
  // creates later.
  auto picker = std::make_shared<ScreenSourcePicker*>(nullptr);
  ui::ModalOptions options;
  options.maxWidth = kPickerWidth;
  options.maxHeight = kPickerHeight;
  return ui::pushDialog(
      context,
      [picker, switchToCamera](ui::DialogRoute& route) -> Gtk::Widget* {
        // Held weakly, because the picker lives inside the route's content and a strong reference
        // would have the two keep each other alive.
        std::weak_ptr<ui::DialogRoute> weak = route.weak_from_this();
        auto* p = Gtk::make_managed<ScreenSourcePicker>(switchToCamera, [weak](DesktopSourcePtr r) {
          if (auto route = weak.lock()) route->pop(std::move(r));
        });
        *picker = p;
        auto* shell = Gtk::make_managed<ui::AppDialogShell>(*p);
        shell->set_size_request(kPickerWidth, kPickerHeight);
        return shell;
      },
      options,
      [picker, onResult](std::any result) {
        // Covers dialogs closed without the picker's finish, whose timers and subscriptions would
        // still be running.
        if (*picker) (*picker)->disposeScreenSourcePicker();
        // The pointer form of any_cast gives null for an empty or different result instead of
        // throwing, so a dialog closed without a choice reports null.
        const DesktopSourcePtr* chosen = std::any_cast<DesktopSourcePtr>(&result);
        if (onResult) onResult(chosen ? *chosen : nullptr);
      });
}

}  // namespace calls
