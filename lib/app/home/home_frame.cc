#include "app/home/home_frame.h"

#include "app/home/connection_state.h"
#include "app/home/home_keys.h"
#include "app/nav/nav_state.h"
#include "app/neighbours/friend_requests.h"
#include "app/neighbours/teenage_mode.h"
#include "core/bus/event_bus.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "ui/theme/theme_css.h"

namespace app {

namespace {

constexpr int kEndDrawerWidth = 360;
constexpr int kDrawerTransitionMs = 200;

void addHomeFrameCss() {
  ui::addThemeCss("home-frame", [](const ui::AppPalette&) {
    return ".home-body { background-color: @background; }\n"
           ".home-drawer { background-color: @surface; border-left: 1px solid @border; }\n";
  });
}

}  // namespace

HomeFrame::HomeFrame(core::Container& container)
    : container_(container), row_(Gtk::ORIENTATION_HORIZONTAL), rail_(container) {
  addHomeFrameCss();
  // Start steps, in order.
  recordHomeFrameRef(&container_);
  container_.get(friendRequestCountProvider)->startRefresh();
  requestSub_ = core::eventBus().on<core::AppEvent>(
      [this](const core::AppEvent& event) { tasks_.spawn(onRequestEvent(container_, event)); });

  detail::setCurrentHomeFrame(this);
  body_.get_style_context()->add_class("home-body");
  body_.set_hexpand(true);
  body_.set_vexpand(true);
  row_.pack_start(rail_, Gtk::PACK_SHRINK);
  row_.pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  add(row_);

  drawer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  drawer_.set_transition_duration(kDrawerTransitionMs);
  drawer_.set_halign(Gtk::ALIGN_END);
  drawer_.set_size_request(kEndDrawerWidth, -1);
  drawer_.get_style_context()->add_class("home-drawer");
  drawer_.set_no_show_all();
  add_overlay(drawer_);

  showTab();
  showCover();
  tabSub_ = container_.get(selectTabProvider)->listen([this](const SelectTab&) { showTab(); });
  teenSub_ = container_.get(teenageModeProvider)->listen([this](const bool&) { showTab(); });
  coverSub_ = container_.get(homeCoverProvider)->listen([this](const HomeCover&) { showCover(); });
  connectionSub_ =
      listenConnectionState([this](const std::string& state) { rail_.setConnectionState(state); });
  show_all();
}

HomeFrame::~HomeFrame() {
  requestSub_.reset();
  tasks_.cancelAll();
  detail::forgetHomeFrame(this);
  core::printLine("layout dispose");
}

void HomeFrame::showTab() {
  const SelectTab tab = container_.get(selectTabProvider)->get();
  const TabPage kind = tabPageFor(tab, container_.get(teenageModeProvider)->state());
  if (tabPage_ && kind == tabKind_) return;
  if (tabPage_) body_.remove();
  tabKind_ = kind;
  tabPage_ = buildTabPage(kind, container_);
  body_.add(*tabPage_);
  tabPage_->show();
}

void HomeFrame::showCover() {
  if (cover_) {
    static_cast<Gtk::Container&>(body_).remove(*cover_);
    cover_.reset();
  }
  cover_ = buildCoverPage(container_.get(homeCoverProvider)->get(), container_);
  if (!cover_) return;
  cover_->get_style_context()->add_class("home-cover");
  body_.add_overlay(*cover_);
  cover_->show();
}

void HomeFrame::openEndDrawer() {
  if (!drawerPage_) {
    drawerPage_ = buildEndDrawerPage(container_);
    drawer_.add(*drawerPage_);
  }
  drawer_.show_all();
  drawer_.set_reveal_child(true);
}

void HomeFrame::closeEndDrawer() { drawer_.set_reveal_child(false); }

}  // namespace app
