/*
 * Runs teen mode through two stacked dialogs: the first explains the mode and offers to switch it,
 * the second asks for the password and talks to the service. TeenModeNotifier holds the shared
 * state; the first dialog listens to it, the second changes it after an accepted answer. The
 * password dialog closes with the result true on success, and that result makes the first dialog
 * close as well. Requests run detached and may outlast their dialog, so they check a liveness
 * token before touching it.
 */
#include "features/me/views/teen_mode_dialogs.h"

#include <atkmm/object.h>
#include <gtkmm/image.h>

#include "app/toast/toast.h"
#include "core/state/container.h"
#include "features/me/views/settings_dialogs_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/theme_mode.h"

namespace me {

namespace {

constexpr int kTeenFieldGap = 20;
constexpr int kTeenLabelGap = 8;
constexpr int kTeenErrorGap = 6;
constexpr int kTeenButtonWidth = 150;
constexpr int kTeenButtonHeight = 40;
constexpr int kTeenCloseIconSize = 18;
// Has to agree with the font-size of .teen-text in the stylesheet, since the line height is
// computed from it.
constexpr double kTeenTextFont = 14;
constexpr double kTeenTextLineHeight = 1.6;
constexpr gunichar kTeenMaskChar = 0x2022;  // "•"
constexpr char kTeenModeText[] =
    "在青少年模式中，为了青少年的健康成长，我们精选了一批适合青少年用户的优质内容。"
    "在该模式下，部分功能将不可使用。可在我的页-设置开启或者关闭该模式。";

// Returns the button without a click handler; each dialog connects its own.
Gtk::Button* buildTeenCloseIcon() {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("settings-close-icon");
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(kTeenCloseIconSize);
  button->add(*icon);
  button->set_tooltip_text("关闭");
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_valign(Gtk::ALIGN_CENTER);
  return button;
}

// The label takes all the spare width, which pushes the close button to the right edge.
Gtk::Box* buildTeenTitleRow(const std::string& title, Gtk::Button* close) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->get_style_context()->add_class("teen-title");
  label->set_halign(Gtk::ALIGN_START);
  row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(*close, Gtk::PACK_SHRINK);
  return row;
}

// Leaves the label unset, because its wording depends on the mode and is chosen by the caller.
Gtk::Button* buildTeenModeButton() {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("teen-mode-button");
  button->set_size_request(kTeenButtonWidth, kTeenButtonHeight);
  button->set_halign(Gtk::ALIGN_CENTER);
  button->set_valign(Gtk::ALIGN_END);
  return button;
}

// Both dialogs call this first, so the stylesheet is registered before any class is used.
void styleTeenDialog(Gtk::Box& box, int width, int height) {
  ensureSettingsDialogsCss();
  box.get_style_context()->add_class("settings-small-dialog");
  box.set_size_request(width, height);
}

}  // namespace

// Draws the button from the current state and then follows the notifier, so a switch made
// elsewhere also updates the wording.
TeenModeDialog::TeenModeDialog(core::Container& container, std::weak_ptr<ui::DialogRoute> route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      route_(std::move(route)),
      teen_(container.get(teenModeProvider)) {
  styleTeenDialog(*this, kTeenModeDialogWidth, kTeenModeDialogHeight);
  close_ = buildTeenCloseIcon();
  close_->signal_clicked().connect([this] {
    if (auto route = route_.lock()) route->pop();
  });
  pack_start(*buildTeenTitleRow("青少年模式", close_), Gtk::PACK_SHRINK);

  auto* text = Gtk::make_managed<Gtk::Label>();
  text->get_style_context()->add_class("teen-text");
  text->set_text(kTeenModeText);
  // Lines exactly 1.6 times the font size, whatever the font's own line height is.
  PangoAttrList* attrs = pango_attr_list_new();
  // The cast comes before the scaling: 14 * 1.6 = 22.4 becomes 22 pixels, and 22 * 1024 gives
  // 22528 Pango units. The list takes ownership of the attribute.
  pango_attr_list_insert(attrs,
                         pango_attr_line_height_new_absolute(
                             static_cast<int>(kTeenTextFont * kTeenTextLineHeight) * PANGO_SCALE));
  gtk_label_set_attributes(text->gobj(), attrs);
  // The label holds its own reference to the list, so this one is given up here.
  pango_attr_list_unref(attrs);
  text->set_line_wrap(true);
  text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text->set_xalign(0);
  text->set_halign(Gtk::ALIGN_FILL);
  text->set_margin_top(kTeenFieldGap);
  pack_start(*text, Gtk::PACK_SHRINK);

  mode_ = buildTeenModeButton();
  mode_->signal_clicked().connect([this] { openPasswordDialog(); });
  pack_end(*mode_, Gtk::PACK_SHRINK);

  // Gives the button its first label; the listener below takes care of later changes.
  redraw(teen_->state());
  sub_ = teen_->listen([this](const bool& on) { redraw(on); });
  show_all();
}

// The label names the action, not the state: with the mode on, the button offers to turn it off.
void TeenModeDialog::redraw(bool on) { mode_->set_label(on ? "关闭" : "开启"); }

// Asks for the opposite of the state at the time of the click. A cancelled password dialog reports
// false and leaves this one open.
void TeenModeDialog::openPasswordDialog() {
  // Closes exactly this dialog, and only while it is still open.
  std::weak_ptr<ui::DialogRoute> self = route_;
  // The callback captures the weak route instead of `this`, so it touches no member of a dialog
  // that may already be gone.
  showTeenModePasswordDialog(*this, container_, !teen_->state(), [self](bool changed) {
    if (!changed) return;
    if (auto route = self.lock(); route && route->isOpen()) route->pop();
  });
}

// `turnOn` is fixed for the dialog's lifetime; it selects the title, the button label and later
// the kind of request.
TeenModePasswordDialog::TeenModePasswordDialog(core::Container& container,
                                               std::weak_ptr<ui::DialogRoute> route, bool turnOn)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      route_(std::move(route)),
      teen_(container.get(teenModeProvider)),
      turnOn_(turnOn) {
  styleTeenDialog(*this, kTeenPasswordDialogWidth, kTeenPasswordDialogHeight);
  close_ = buildTeenCloseIcon();
  // Pops without a result, which the close handler reports as "not changed".
  close_->signal_clicked().connect([this] {
    if (auto route = route_.lock()) route->pop();
  });
  pack_start(*buildTeenTitleRow(turnOn_ ? "开启青少年模式" : "关闭青少年模式", close_),
             Gtk::PACK_SHRINK);

  auto* label = Gtk::make_managed<Gtk::Label>("输入密码，密码为4位纯数字");
  label->get_style_context()->add_class("teen-field-label");
  label->set_halign(Gtk::ALIGN_START);
  label->set_margin_top(kTeenFieldGap);
  label->set_margin_bottom(kTeenLabelGap);
  pack_start(*label, Gtk::PACK_SHRINK);

  field_ = Gtk::make_managed<Gtk::Entry>();
  field_->get_style_context()->add_class("teen-password-field");
  field_->set_visibility(false);
  field_->set_invisible_char(kTeenMaskChar);
  // Limits only the length while typing; what is too short or not allowed is caught by
  // teenModePasswordError on submission.
  field_->set_max_length(kTeenModePasswordLength);
  field_->set_input_purpose(Gtk::INPUT_PURPOSE_PIN);
  field_->set_activates_default(false);
  // The visible label above is not linked to the entry, so assistive tools need the name set
  // directly.
  field_->get_accessible()->set_name("输入密码，密码为4位纯数字");
  // Enter presses the mode button, with the same guard.
  field_->signal_activate().connect([this] { submitTeenModePassword(); });
  pack_start(*field_, Gtk::PACK_SHRINK);

  error_ = Gtk::make_managed<Gtk::Label>();
  error_->get_style_context()->add_class("teen-password-error");
  error_->set_halign(Gtk::ALIGN_START);
  error_->set_margin_top(kTeenErrorGap);
  // Keeps the empty error label hidden when the constructor ends with show_all; setError alone
  // decides when it appears.
  error_->set_no_show_all(true);
  pack_start(*error_, Gtk::PACK_SHRINK);

  mode_ = buildTeenModeButton();
  mode_->set_label(turnOn_ ? "开启" : "关闭");
  mode_->signal_clicked().connect([this] { submitTeenModePassword(); });
  pack_end(*mode_, Gtk::PACK_SHRINK);
  // The layer takes the focus as it opens; the field takes it over right after.
  field_->signal_map().connect([this] {
    // Waiting for idle lets the layer finish its own focus change first. mem_fun tracks this
    // widget, so the pending call lapses if the dialog is destroyed before it runs.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &TeenModePasswordDialog::focusField));
  });
  show_all();
}

void TeenModePasswordDialog::focusField() { field_->grab_focus(); }

// A hidden label counts as no error.
std::string TeenModePasswordDialog::errorText() const {
  return error_->get_visible() ? std::string(error_->get_text()) : std::string();
}

// Both no value and an empty string hide the label, so an answer without a message leaves no blank
// line.
void TeenModePasswordDialog::setError(std::optional<std::string> text) {
  error_->set_text(text.value_or(""));
  error_->set_visible(text.has_value() && !text->empty());
}

// Shared by the button and the Enter key. A password that fails the local check shows its error
// and sends nothing; running_ is then still false, so the next attempt goes through.
void TeenModePasswordDialog::submitTeenModePassword() {
  // One request at a time: a second accepted answer must not close a screen beneath.
  if (running_) return;
  std::string typed = field_->get_text();
  if (auto error = teenModePasswordError(typed)) {
    setError(std::move(error));
    return;
  }
  // Set before the task starts and cleared by send once the answer or the failure is in.
  running_ = true;
  send(alive_, this, teen_, turnOn_, std::move(typed)).detach();
}

// Works on its own copies, because the detached coroutine can outlive the dialog. `self` may be
// used only after `alive` has been checked.
core::Task<void> TeenModePasswordDialog::send(std::weak_ptr<bool> alive,
                                              TeenModePasswordDialog* self,
                                              std::shared_ptr<TeenModeNotifier> teen, bool turnOn,
                                              std::string password) {
  // Stays empty when the request or the decoding throws, which is how the code below recognises a
  // failure.
  std::optional<TeenModeAnswer> answer;
  try {
    // Turning the mode on saves the typed password; turning it off checks it against the service.
    auto request = turnOn ? saveTeenModePassword(std::move(password))
                          : checkTeenModePassword(std::move(password));
    const std::string body = co_await std::move(request);
    answer = decodeTeenModeAnswer(body);
  } catch (const std::exception&) {
    // No answer: nothing changes and the old error text stays.
  }
  // An answer after the dialog has closed changes nothing.
  if (alive.expired()) co_return;
  // Cleared ahead of the other exits, so a refusal or a failed request leaves the dialog ready for
  // another attempt.
  self->running_ = false;
  auto route = self->route_.lock();
  // The widget can still exist after its route has closed; the answer is then ignored too.
  if (!route || !route->isOpen() || !answer) co_return;
  if (!answer->accepted) {
    self->setError(answer->msg);
    co_return;
  }
  // The state changes first, so listeners are up to date before anything closes. The pop comes
  // last, since nothing of the dialog is used after it; its `true` travels through the close
  // handler to the first dialog.
  teen->setTeenMode(turnOn);
  app::showToast(turnOn ? kTeenModeOnToast : kTeenModeOffToast);
  route->pop(true);
}

// `container` is captured by reference and must outlive the dialog.
std::shared_ptr<ui::DialogRoute> showTeenModeDialog(Gtk::Widget& context,
                                                    core::Container& container) {
  return ui::pushDialog(context,
                        [&container](ui::DialogRoute& route) -> Gtk::Widget* {
                          return Gtk::make_managed<TeenModeDialog>(container,
                                                                   route.weak_from_this());
                        },
                        {.barrierDismissible = true,
                         .maxWidth = kTeenModeDialogWidth,
                         .maxHeight = kTeenModeDialogHeight});
}

// A click outside does not close this dialog, so a half-typed password is not lost by accident.
// `onClose` may be empty.
std::shared_ptr<ui::DialogRoute> showTeenModePasswordDialog(Gtk::Widget& context,
                                                            core::Container& container, bool turnOn,
                                                            std::function<void(bool)> onClose) {
  return ui::pushDialog(
      context,
      [&container, turnOn](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<TeenModePasswordDialog>(container, route.weak_from_this(), turnOn);
      },
      {.barrierDismissible = false,
       .maxWidth = kTeenPasswordDialogWidth,
       .maxHeight = kTeenPasswordDialogHeight},
      [onClose = std::move(onClose)](std::any result) {
        // The pointer form of any_cast yields null for an empty or differently typed result
        // instead of throwing. So pop(true) reports true, and a plain pop() from the close icon
        // reports false.
        const bool* changed = std::any_cast<bool>(&result);
        if (onClose) onClose(changed && *changed);
      });
}

}  // namespace me
