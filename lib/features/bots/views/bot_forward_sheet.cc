/*
 * Loads the user's bots and lists them as rows to tap. The constructor shows a spinner and spawns
 * loadPickableBots(), which parses the answer into bots_ and lets showRows() build the list and
 * switch the stack over. A tap runs pickForwardBot(), which stores the choice and pops the route.
 * The sheet holds its route weakly, so an answer that arrives after closing is dropped.
 */
#include "features/bots/views/bot_forward_sheet.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include "app/toast/toast.h"
#include "features/bots/bot_forward.h"
#include "features/bots/bot_record.h"
#include "features/bots/views/bots_css.h"
#include "features/bots/views/console_parts.h"
#include "ui/avatar/avatar.h"
#include "ui/common/tap_area.h"

namespace bots {

namespace {

constexpr int kPickAvatarSize = 32;
constexpr int kPickRowSpacing = 10;
constexpr int kPickSpinnerSize = 28;
constexpr char kPickLoading[] = "loading";
constexpr char kPickRows[] = "rows";

Gtk::Widget* pickableBotRow(const nlohmann::json& record, std::function<void()> onTap) {
  const std::string nickname = recordText(record, "nickname");
  auto* tap = Gtk::make_managed<ui::TapArea>(std::move(onTap), nickname);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kPickRowSpacing);
  row->get_style_context()->add_class("bot-row");
  Gtk::Widget* avatar = ui::buildAvatar(recordText(record, "avatarUrl"), kPickAvatarSize);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* name = Gtk::make_managed<Gtk::Label>(nickname);
  name->get_style_context()->add_class("bot-row-name");
  name->set_xalign(0);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_single_line_mode(true);
  // Keeps the natural width small, so a long nickname is cut to the space beside the avatar and
  // does not stretch the sheet.
  name->set_max_width_chars(1);
  row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  tap->add(*row);
  return tap;
}

}  // namespace

ChooseBotSheet::ChooseBotSheet(ui::DialogRoute& route, core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), route_(route.weak_from_this()), container_(container) {
  addBotsCss();
  get_style_context()->add_class("bots-dialog");
  // Asks for the same 420 that openChooseBotSheet() sets as the maximum, so the height does not
  // jump when the rows replace the spinner. The -1 leaves the width unset.
  set_size_request(-1, kChooseBotSheetHeight);
  pack_start(*consoleHeader("选择机器人", nullptr, ui::popWith(route)), Gtk::PACK_SHRINK);

  stack_ = Gtk::make_managed<Gtk::Stack>();
  stack_->get_style_context()->add_class("bots-console-body");
  stack_->set_vexpand(true);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(kPickSpinnerSize, kPickSpinnerSize);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  stack_->add(*spinner, kPickLoading);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Without horizontal scrolling the rows are held to the width of the window, which makes long
  // names ellipsize and not run off sideways.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  rows_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  scroll->add(*rows_);
  stack_->add(*scroll, kPickRows);
  pack_start(*stack_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // A stack accepts only a visible widget as its visible child, so the page is selected after
  // show_all.
  stack_->set_visible_child(kPickLoading);
  // Spawned last, when the stack_ and rows_ that showRows() needs are in place.
  tasks_.spawn(loadPickableBots());
}

ChooseBotSheet::~ChooseBotSheet() = default;

core::Task<void> ChooseBotSheet::loadPickableBots() {
  // The sheet may be destroyed during the wait. This weak copy lives in the coroutine frame, so it
  // can be tested afterwards without reading a member; it expires together with alive_.
  std::weak_ptr<bool> alive = alive_;
  loading_ = true;
  auto request = getBotGroupList();
  const std::string body = co_await std::move(request);
  if (alive.expired()) co_return;
  // A sheet can still exist when its route is closed. The load then ends before any toast, and
  // loading_ stays true.
  auto route = route_.lock();
  if (!route || !route->isOpen()) co_return;
  PickableBots answer = pickableBotsOf(body);
  bots_ = std::move(answer.bots);
  // The toast does not end the load: bots_, empty or not, is still handed to showRows().
  if (!answer.toast.empty()) app::showToast(answer.toast);
  loading_ = false;
  showRows();
}

// Appends to rows_ without clearing it, which suits the single load the constructor starts.
void ChooseBotSheet::showRows() {
  for (const nlohmann::json& record : bots_) {
    // Each handler owns a copy of its record, so a tap does not depend on the element in bots_.
    rows_->pack_start(*pickableBotRow(record, [this, record] { pickForwardBot(record); }),
                      Gtk::PACK_SHRINK);
  }
  rows_->show_all();
  stack_->set_visible_child(kPickRows);
}

void ChooseBotSheet::pickForwardBot(const nlohmann::json& record) {
  bots::pickForwardBot(container_, record);
  // Popping comes last: it closes the sheet whose row owns the record, so neither is used
  // afterwards.
  if (auto route = route_.lock()) route->pop();
}

std::shared_ptr<ui::DialogRoute> openChooseBotSheet(Gtk::Widget& context,
                                                    core::Container& container) {
  return ui::pushDialog(
      context,
      [&container](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<ChooseBotSheet>(route, container);
      },
      {.barrierDismissible = true,
       .maxWidth = kChooseBotSheetWidth,
       .maxHeight = kChooseBotSheetHeight});
}

}  // namespace bots
