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

// The width of a drawer page that asks for none (the placeholder); a registered page's own
// width request sets the drawer's.
constexpr int kEndDrawerWidth = 360;
constexpr int kDrawerTransitionMs = 200;

void addHomeFrameCss() {
  ui::addThemeCss("home-frame", [](const ui::AppPalette&) {
    return ".home-body { background-color: @background; }\n"
           ".home-drawer { background-color: @surface; border-left: 1px solid @border; }\n";
  });
}

// Where each page waits in the kept pages.
std::string tabKey(TabPage page) { return "tab:" + std::to_string(static_cast<int>(page)); }
std::string coverKey(HomeCover cover) { return "cover:" + std::to_string(static_cast<int>(cover)); }
std::string drawerKey(const std::string& key) { return "drawer:" + key; }

}  // namespace

HomeFrame::HomeFrame(core::Container& container)
    : container_(container),
      row_(Gtk::ORIENTATION_HORIZONTAL),
      rail_(container),
      tab_(
          container, [this](Gtk::Widget& page) { body_.add(page); },
          [this](Gtk::Widget&) { body_.remove(); }),
      cover_(
          container,
          [this](Gtk::Widget& page) {
            page.get_style_context()->add_class("home-cover");
            body_.add_overlay(page);
          },
          [this](Gtk::Widget& page) { static_cast<Gtk::Container&>(body_).remove(page); }),
      drawerPage_(
          container,
          [this](Gtk::Widget& page) {
            int width = 0, height = 0;
            page.get_size_request(width, height);
            if (width <= 0) page.set_size_request(kEndDrawerWidth, -1);
            drawer_.add(page);
          },
          [this](Gtk::Widget&) { drawer_.remove(); }),
      overlays_(container, *this) {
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
  drawer_.get_style_context()->add_class("home-drawer");
  drawer_.set_no_show_all();
  add_overlay(drawer_);
  // A closed drawer leaves its page once the slide has ended.
  drawer_.property_child_revealed().signal_changed().connect([this] {
    if (!drawer_.get_reveal_child() && !drawer_.get_child_revealed()) drawerPage_.leave();
  });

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
  tabSub_.reset();
  teenSub_.reset();
  coverSub_.reset();
  requestSub_.reset();
  tasks_.cancelAll();
  detail::forgetHomeFrame(this);
  core::appLog("layout dispose");
}

void HomeFrame::showTab() {
  const SelectTab tab = container_.get(selectTabProvider)->get();
  const TabPage kind = tabPageFor(tab, container_.get(teenageModeProvider)->state());
  if (tab_.page() && kind == tabKind_) return;
  tabKind_ = kind;
  tab_.show(tabKey(kind), [&] { return buildTabPage(kind, container_); });
}

void HomeFrame::showCover() {
  const HomeCover cover = container_.get(homeCoverProvider)->get();
  cover_.show(coverKey(cover), [&] { return buildCoverPage(cover, container_); });
}

void HomeFrame::openEndDrawer(const std::string& key) {
  if (!drawerPage_.page() || drawerPage_.key() != drawerKey(key)) {
    drawerPage_.show(drawerKey(key), [&] { return buildEndDrawerPage(key, container_); });
  }
  drawer_.show();
  drawer_.set_reveal_child(true);
}

void HomeFrame::closeEndDrawer() {
  drawer_.set_reveal_child(false);
  // Without a slide (not on screen, animations off) nothing reports the end of it.
  if (!drawer_.get_child_revealed()) drawerPage_.leave();
}

}  // namespace app
