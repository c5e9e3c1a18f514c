/*
 * Builds the bot console dialog: a header with two buttons above a stack that shows a spinner, an
 * empty notice or the list of bots. The constructor starts the first load; loadMyBots stores the
 * answer in myBots_, and showBody picks the visible child from loading_ and myBots_. The list
 * reads those rows through one callback and runs the same load through another when it is pulled.
 * Both coroutines check alive_ after their wait before they touch the page again. The open methods
 * close the console's route before the next dialog appears.
 */
#include "features/bots/views/my_bots_page.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include "features/bots/api.h"
#include "features/bots/bot_record.h"
#include "features/bots/views/bot_forward_dialog.h"
#include "features/bots/views/bots_css.h"
#include "features/bots/views/console_parts.h"
#include "features/bots/views/create_bot_dialog.h"
#include "features/bots/views/developer_settings_page.h"
#include "features/bots/views/my_bots_list.h"

namespace bots {

namespace {

constexpr int kEmptyIconSize = 64;
constexpr int kSpinnerSize = 32;
constexpr char kLoadingBody[] = "loading";
constexpr char kEmptyBody[] = "empty";
constexpr char kListBody[] = "list";

Gtk::Widget* emptyView() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("larkbay-inbox-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(kEmptyIconSize);
  icon->get_style_context()->add_class("bots-empty-icon");
  box->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>("暂无机器人");
  title->get_style_context()->add_class("bots-empty-title");
  box->pack_start(*title, Gtk::PACK_SHRINK);
  auto* hint = Gtk::make_managed<Gtk::Label>("点击上方「创建机器人」按钮创建");
  hint->get_style_context()->add_class("bots-empty-hint");
  box->pack_start(*hint, Gtk::PACK_SHRINK);
  return box;
}

// The icon and the text share a box because a button holds a single child. onTap is called
// unchecked, so it has to hold a function.
Gtk::Widget* createButton(std::function<void()> onTap) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("bots-header-button");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* plus = Gtk::make_managed<Gtk::Image>();
  plus->set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  content->pack_start(*plus, Gtk::PACK_SHRINK);
  content->pack_start(*Gtk::make_managed<Gtk::Label>("创建机器人"), Gtk::PACK_SHRINK);
  button->add(*content);
  button->set_valign(Gtk::ALIGN_CENTER);
  button->signal_clicked().connect([onTap = std::move(onTap)] { onTap(); });
  return button;
}

// The rail's forward button shows only while forwarding is on; this is the way to turn it on.
Gtk::Widget* forwardingButton(std::function<void()> onTap) {
  auto* button = Gtk::make_managed<Gtk::Button>("消息转发");
  button->get_style_context()->add_class("bots-header-button");
  button->set_valign(Gtk::ALIGN_CENTER);
  button->signal_clicked().connect([onTap = std::move(onTap)] { onTap(); });
  return button;
}

}  // namespace

// The route is kept as a weak pointer, so the page does not keep its own dialog alive. The
// container is held by reference and must outlive the page.
MyBotsPage::MyBotsPage(ui::DialogRoute& route, core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), route_(route.weak_from_this()), container_(container) {
  addBotsCss();
  get_style_context()->add_class("bots-dialog");
  set_size_request(-1, kMyBotsHeight);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  actions->pack_start(*forwardingButton([this] { openForwarding(); }), Gtk::PACK_SHRINK);
  actions->pack_start(*createButton([this] { openCreate(); }), Gtk::PACK_SHRINK);
  pack_start(*consoleHeader("机器人控制台", actions, ui::popWith(route)), Gtk::PACK_SHRINK);

  stack_ = Gtk::make_managed<Gtk::Stack>();
  stack_->get_style_context()->add_class("bots-console-body");
  stack_->set_vexpand(true);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(kSpinnerSize, kSpinnerSize);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  // showBody finds the children by these names, so each name here has to match the one it passes.
  stack_->add(*spinner, kLoadingBody);
  stack_->add(*emptyView(), kEmptyBody);
  // The first callback returns a copy of myBots_, so the list's rows stay as they are when a later
  // load replaces the vector.
  list_ = Gtk::make_managed<MyBotsList>(
      [this] { return myBots_; },
      [this]() -> core::Task<std::vector<nlohmann::json>> {
        // A pull: the console loads (and shows its indicator), the list takes the result.
        return refreshForList();
      },
      [this](const nlohmann::json& record) { openBot(record); });
  stack_->add(*list_, kListBody);
  pack_start(*stack_, Gtk::PACK_EXPAND_WIDGET);
  // A Gtk::Stack switches by name only to a child that is itself visible, so show_all has to come
  // before showBody.
  show_all();
  showBody();
  // The load starts last because it calls showBody, which needs stack_ and list_ to be set.
  tasks_.spawn(loadMyBots());
}

// alive_ is destroyed with the page, which expires the weak copies that waiting coroutines hold.
MyBotsPage::~MyBotsPage() = default;

// Runs the shared load and then hands over whatever myBots_ holds. After a failed load that is the
// earlier rows, so a pull does not blank the list; if the page is gone the result is empty.
core::Task<std::vector<nlohmann::json>> MyBotsPage::refreshForList() {
  std::weak_ptr<bool> alive = alive_;
  auto loading = loadMyBots();
  co_await std::move(loading);
  if (alive.expired()) co_return std::vector<nlohmann::json>();
  co_return myBots_;
}

// Does nothing when the route is gone or closed. Otherwise the spinner replaces the body until the
// answer arrives, even when rows were already showing.
core::Task<void> MyBotsPage::loadMyBots() {
  std::weak_ptr<bool> alive = alive_;
  auto route = route_.lock();
  if (!route || !route->isOpen()) co_return;
  // Drops the strong reference before the wait, so a pending request does not keep a closed
  // dialog's route alive.
  route.reset();
  loading_ = true;
  showBody();
  auto request = getMyBots();
  const std::string body = co_await std::move(request);
  // This check has to come before any member is read: route_ itself belongs to the page, which may
  // have been destroyed during the wait.
  if (alive.expired()) co_return;
  route = route_.lock();
  if (!route || !route->isOpen()) co_return;
  // An answer that yields no list leaves myBots_ alone, while a valid empty list replaces it. With
  // 3 bots showing, the first case ends on the list with the same 3, the second on the empty
  // notice.
  if (auto bots = myBotsOf(body)) myBots_ = std::move(*bots);
  loading_ = false;
  showBody();
}

// Loading wins over the rows: with 3 bots held and a load running, the result is still loading.
MyBotsPage::Body MyBotsPage::body() const {
  if (loading_) return Body::loading;
  return myBots_.empty() ? Body::empty : Body::list;
}

void MyBotsPage::showBody() {
  switch (body()) {
    case Body::loading:
      stack_->set_visible_child(kLoadingBody);
      break;
    case Body::empty:
      stack_->set_visible_child(kEmptyBody);
      break;
    case Body::list:
      stack_->set_visible_child(kListBody);
      // The first showing fills the list from the rows above; a pull fills it itself.
      list_->open();
      break;
  }
}

void MyBotsPage::openBot(const nlohmann::json& record) {
  // The window is looked up while the page is still inside it, since the dialog that follows needs
  // it after the console has closed.
  Gtk::Window* window = windowOf(*this);
  auto route = route_.lock();
  if (!window || !route) return;
  // The console makes way first, so its dialogs never stack.
  route->pop();
  openBotDeveloperSettings(*window, record);
}

void MyBotsPage::openCreate() {
  Gtk::Window* window = windowOf(*this);
  auto route = route_.lock();
  if (!window || !route) return;
  // The reference is copied out of the page first, because container_ must not be read once the
  // pop may have destroyed the page.
  core::Container& container = container_;
  route->pop();
  openCreateBotDialog(*window, container);
}

void MyBotsPage::openForwarding() {
  Gtk::Window* window = windowOf(*this);
  auto route = route_.lock();
  if (!window || !route) return;
  // Copied before the pop for the same reason as in openCreate.
  core::Container& container = container_;
  route->pop();
  openBotForwardConfigDialog(*window, container);
}

// The builder captures the container by reference and passes it on to the page, so the container
// has to outlive the dialog.
std::shared_ptr<ui::DialogRoute> openMyBotsPage(Gtk::Widget& context, core::Container& container) {
  return ui::pushDialog(
      context,
      [&container](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<MyBotsPage>(route, container);
      },
      {.barrierDismissible = true, .maxWidth = kMyBotsWidth, .maxHeight = kMyBotsHeight});
}

}  // namespace bots
