/*
 * Loads the permissions of one bot in one group and saves a switch as it is flipped. reload runs
 * loadPermissions, which fills permissions_ and has buildRows make one switch per record, so a
 * record and its switch share an index. flip runs savePermission, which changes the record first
 * and puts it back if the answer is no. Both set the state fields and then call showState, which
 * turns them into what is visible. After the wait they check that the dialog still exists and is
 * open before touching it.
 */
#include "features/groups/views/group_bot_permission_dialog.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>

#include <utility>
#include <variant>

#include "app/toast/toast.h"
#include "features/groups/views/group_bots_parts.h"
#include "ui/common/discard.h"
#include "ui/dialogs/dialog_host.h"

namespace groups {

namespace {

constexpr double kPermissionDialogHeightShare = 0.8;
constexpr int kPermissionSpinnerSize = 28;
constexpr int kPermissionPulseMs = 120;
constexpr char kPermLoadingBody[] = "loading";
constexpr char kPermErrorBody[] = "error";
constexpr char kPermListBody[] = "list";

}  // namespace

// The route is kept weakly, so the dialog does not hold it alive. It has to be owned by a
// shared_ptr already, or isShown is false and the answers are dropped.
GroupBotPermissionDialog::GroupBotPermissionDialog(ui::DialogRoute& route, std::string groupId,
                                                   std::string botId, const std::string& botName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      route_(route.weak_from_this()),
      groupId_(std::move(groupId)),
      botId_(std::move(botId)) {
  addGroupBotsCss();
  get_style_context()->add_class("group-perm-dialog");

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->get_style_context()->add_class("group-perm-header");
  auto* title = Gtk::make_managed<Gtk::Label>(botName + " 权限管理");
  title->get_style_context()->add_class("group-perm-title");
  title->set_xalign(0);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  auto* close = groupBotsIconButton("window-close-symbolic", "关闭", nullptr);
  close->signal_clicked().connect(ui::popWith(route));
  header->pack_start(*close, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  body_ = Gtk::make_managed<Gtk::Stack>();
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(kPermissionSpinnerSize, kPermissionSpinnerSize);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_margin_top(24);
  spinner->set_margin_bottom(24);
  spinner->start();
  body_->add(*spinner, kPermLoadingBody);

  auto* failed = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  errorText_ = Gtk::make_managed<Gtk::Label>();
  errorText_->get_style_context()->add_class("group-perm-error");
  errorText_->set_line_wrap(true);
  errorText_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  errorText_->set_max_width_chars(40);
  failed->pack_start(*errorText_, Gtk::PACK_SHRINK);
  auto* retry = Gtk::make_managed<Gtk::Button>("重试");
  retry->set_halign(Gtk::ALIGN_CENTER);
  retry->set_margin_bottom(20);
  retry->signal_clicked().connect([this] { reload(); });
  failed->pack_start(*retry, Gtk::PACK_SHRINK);
  body_->add(*failed, kPermErrorBody);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The scroller asks for the height of its rows, and the stack is not homogeneous, so a short
  // list or the spinner keeps the dialog low instead of taking the height of the tallest page.
  scroller->set_propagate_natural_height(true);
  rows_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  rows_->set_margin_bottom(12);
  scroller->add(*rows_);
  body_->add(*scroller, kPermListBody);
  body_->set_vhomogeneous(false);
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);

  savingBar_ = Gtk::make_managed<Gtk::ProgressBar>();
  savingBar_->get_style_context()->add_class("group-perm-saving");
  pack_start(*savingBar_, Gtk::PACK_SHRINK);
  // Has to come before the load: a Gtk::Stack only switches to a child that is visible, and
  // show_all also reveals the saving bar, which showState then hides again.
  show_all();
  reload();
}

GroupBotPermissionDialog::~GroupBotPermissionDialog() { pulse_.disconnect(); }

std::shared_ptr<ui::DialogRoute> GroupBotPermissionDialog::show(Gtk::Widget& context,
                                                                std::string groupId,
                                                                std::string botId,
                                                                const std::string& botName) {
  return ui::pushDialog(
      context,
      [groupId, botId, botName](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<GroupBotPermissionDialog>(route, groupId, botId, botName);
      },
      {.barrierDismissible = false,
       .maxWidth = kBotPermissionDialogWidth,
       .maxHeightFraction = kPermissionDialogHeightShare});
}

bool GroupBotPermissionDialog::isShown() const {
  auto route = route_.lock();
  return route && route->isOpen();
}

Gtk::Switch* GroupBotPermissionDialog::switchAt(int index) const {
  // During a reload or after a failed one switches_ still holds the earlier rows, so they are kept
  // from callers here. With 3 rows, 0 to 2 give a switch and 3 gives null.
  if (loading_ || error_ || index < 0 || index >= static_cast<int>(switches_.size())) {
    return nullptr;
  }
  return switches_[static_cast<std::size_t>(index)];
}

void GroupBotPermissionDialog::reload() { tasks_.spawn(loadPermissions()); }

core::Task<void> GroupBotPermissionDialog::loadPermissions() {
  // Copied into the coroutine before the wait, since afterwards this may be gone. The test below
  // asks alive first, because isShown already reads a member.
  std::weak_ptr<bool> alive = alive_;
  loading_ = true;
  error_.reset();
  showState();
  auto request = getBotGroupPermissions(botId_, groupId_);
  const std::string answer = co_await std::move(request);
  if (alive.expired() || !isShown()) co_return;
  PermissionLoad load = readBotGroupPermissions(answer);
  if (auto* records = std::get_if<std::vector<BotGroupPermission>>(&load)) {
    permissions_ = std::move(*records);
    buildRows();
  } else {
    // Anything but records is read as the error text; permissions_ and its rows stay as they were,
    // behind the error page.
    error_ = std::get<std::string>(load);
  }
  loading_ = false;
  showState();
}

void GroupBotPermissionDialog::buildRows() {
  ui::discardChildren(*rows_);
  // These pointers belong to the rows just discarded, and showState walks them, so they must go
  // too.
  switches_.clear();
  for (std::size_t i = 0; i < permissions_.size(); ++i) {
    const BotGroupPermission& permission = permissions_[i];
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->get_style_context()->add_class("group-perm-row");
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* name = Gtk::make_managed<Gtk::Label>(permission.name);
    name->get_style_context()->add_class("group-perm-name");
    name->set_xalign(0);
    auto* description = Gtk::make_managed<Gtk::Label>(permission.description);
    description->get_style_context()->add_class("group-perm-desc");
    description->set_xalign(0);
    description->set_line_wrap(true);
    description->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    description->set_max_width_chars(30);
    lines->pack_start(*name, Gtk::PACK_SHRINK);
    lines->pack_start(*description, Gtk::PACK_SHRINK);
    row->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    // Set before the handler is connected, so the starting value is not taken for a flip and
    // saved.
    toggle->set_active(permission.enabled);
    toggle->set_valign(Gtk::ALIGN_CENTER);
    toggle->get_accessible()->set_name(permission.name);
    const int index = static_cast<int>(i);
    toggle->property_active().signal_changed().connect([this, toggle, index] {
      if (!settingSwitch_) flip(index, toggle->get_active());
    });
    row->pack_start(*toggle, Gtk::PACK_SHRINK);
    rows_->pack_start(*row, Gtk::PACK_SHRINK);
    switches_.push_back(toggle);
  }
  rows_->show_all();
}

void GroupBotPermissionDialog::showState() {
  if (loading_) {
    body_->set_visible_child(kPermLoadingBody);
  } else if (error_) {
    errorText_->set_text(*error_);
    body_->set_visible_child(kPermErrorBody);
  } else {
    body_->set_visible_child(kPermListBody);
  }
  for (Gtk::Switch* toggle : switches_) toggle->set_sensitive(!saving_);
  savingBar_->set_visible(saving_);
  // showState can run more than once during a save, so the timer is started only if none runs;
  // otherwise a second one would be left without a connection to stop it.
  if (saving_ && !pulse_.connected()) {
    pulse_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &GroupBotPermissionDialog::pulse),
                                            kPermissionPulseMs);
  } else if (!saving_) {
    pulse_.disconnect();
  }
}

bool GroupBotPermissionDialog::pulse() {
  savingBar_->pulse();
  return true;
}

void GroupBotPermissionDialog::flip(int index, bool enabled) {
  // A flip during a save is dropped, not queued.
  if (saving_ || index < 0 || index >= static_cast<int>(permissions_.size())) return;
  tasks_.spawn(savePermission(index, enabled));
}

core::Task<void> GroupBotPermissionDialog::savePermission(int index, bool enabled) {
  std::weak_ptr<bool> alive = alive_;
  BotGroupPermission& record = permissions_[static_cast<std::size_t>(index)];
  const bool old = record.enabled;
  // A copy, as record refers into permissions_, which a load may replace during the wait; record
  // is not used after it.
  const std::string key = record.key;
  record.enabled = enabled;
  saving_ = true;
  // Does nothing for a user's flip, where the switch has moved already; a direct call of flip
  // still has to move it. set_active runs the change handler at once, so settingSwitch_ must be up
  // around it to stop another save.
  if (Gtk::Switch* toggle = switchAt(index); toggle && toggle->get_active() != enabled) {
    settingSwitch_ = true;
    toggle->set_active(enabled);
    settingSwitch_ = false;
  }
  showState();
  auto request = editBotGroupPermissions(botId_, groupId_, key, enabled);
  const std::string answer = co_await std::move(request);
  if (alive.expired() || !isShown()) co_return;
  if (permissionEditAccepted(answer)) {
    app::showToast(kPermissionSaved);
  } else {
    // The list may have been rebuilt meanwhile: find the record by its key.
    for (std::size_t i = 0; i < permissions_.size(); ++i) {
      if (permissions_[i].key != key) continue;
      // switchAt gives null while a load runs or after it failed, so the record is put back in any
      // case and the switch only when it can be reached.
      permissions_[i].enabled = old;
      if (Gtk::Switch* toggle = switchAt(static_cast<int>(i))) {
        settingSwitch_ = true;
        toggle->set_active(old);
        settingSwitch_ = false;
      }
    }
    app::showToast(kPermissionSaveFailed);
    reload();
  }
  // Cleared on both outcomes; otherwise the switches would stay grey and later flips would be
  // dropped.
  saving_ = false;
  showState();
}

}  // namespace groups
