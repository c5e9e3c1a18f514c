/*
 * Builds the widgets the sign-in forms share. They are styled and connected here but keep no form
 * data for the page: a field reports each edit through its callback, and the agreement row shows
 * whatever setAgreed was last told. The buttons returned are managed, so the container they are
 * packed into owns them.
 */
#include "features/account/views/login_parts.h"

#include "ui/common/tap_area.h"
#include "ui/theme/assets.h"

namespace account {

namespace {

constexpr int kSubmitWidth = 172;
constexpr int kSubmitHeight = 46;
constexpr int kCheckSize = 16;
constexpr const char* kCheckOn = "images/login/login_check_true.png";
constexpr const char* kCheckOff = "images/login/login_check_false.png";

// Fits the picture into 16 by 16 with its proportions kept, so one of 32 by 64 comes out 8 by 16.
// A load error gives null, and setAgreed then leaves the image as it was.
Glib::RefPtr<Gdk::Pixbuf> checkPicture(bool agreed) {
  try {
    return Gdk::Pixbuf::create_from_file(ui::assetPath(agreed ? kCheckOn : kCheckOff), kCheckSize,
                                         kCheckSize, true);
  } catch (const Glib::Error&) {
    return {};
  }
}

// The label gets no style class of its own; the row around it carries login-agree.
Gtk::Label* greyText(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  return label;
}

}  // namespace

// A widget has a Gdk window only once it is realized, and that can happen again after an
// unrealize, so the handler stays connected. The true makes it run after the default handler,
// which sets the window up.
void useHandCursor(Gtk::Widget& widget) {
  auto apply = [&widget] {
    if (auto window = widget.get_window()) {
      window->set_cursor(Gdk::Cursor::create(widget.get_display(), "pointer"));
    }
  };
  if (widget.get_realized()) apply();
  widget.signal_realize().connect(apply, true);
}

Gtk::Button* makeLinkButton(const std::string& text, std::function<void()> onClick, bool small) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("login-link");
  if (small) button->get_style_context()->add_class("small");
  button->set_valign(Gtk::ALIGN_CENTER);
  button->set_halign(Gtk::ALIGN_START);
  // Keeps the links out of the Tab order.
  button->set_can_focus(false);
  button->signal_clicked().connect(std::move(onClick));
  useHandCursor(*button);
  return button;
}

Gtk::Button* makeSubmitButton(const std::string& label, std::function<void()> onClick) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  button->get_style_context()->add_class("login-submit");
  button->set_size_request(kSubmitWidth, kSubmitHeight);
  button->set_halign(Gtk::ALIGN_START);
  button->signal_clicked().connect(std::move(onClick));
  useHandCursor(*button);
  return button;
}

// options.onChanged is moved away before the body runs, so the handler uses onChanged_. The text
// is set before signal_changed is connected, so filling in the stored value isn't reported as an
// edit.
LoginField::LoginField(FieldOptions options) : onChanged_(std::move(options.onChanged)) {
  set_size_request(kFieldWidth, kFieldHeight);
  set_halign(Gtk::ALIGN_START);
  entry_.get_style_context()->add_class("login-field");
  entry_.get_style_context()->add_class(options.trailing ? "trailing" : "plain");
  entry_.set_placeholder_text(options.hint);
  entry_.set_text(options.value);
  entry_.set_input_purpose(options.purpose);
  entry_.set_has_frame(true);
  entry_.set_size_request(kFieldWidth, kFieldHeight);
  if (options.hidden) {
    entry_.set_visibility(false);
    entry_.set_invisible_char(U'•');
  }
  // The accessible name is the hint, so a screen reader says what the field is for.
  if (auto accessible = entry_.get_accessible()) accessible->set_name(options.hint);
  entry_.signal_changed().connect([this] {
    if (onChanged_) onChanged_(entry_.get_text());
  });
  if (options.onActivate) entry_.signal_activate().connect(std::move(options.onActivate));
  add(entry_);
  // The control floats over the entry and takes no width from it; the "trailing" class above lets
  // a stylesheet tell such fields apart.
  if (options.trailing) {
    options.trailing->set_halign(Gtk::ALIGN_END);
    options.trailing->set_valign(Gtk::ALIGN_CENTER);
    options.trailing->set_margin_end(kFieldInset);
    add_overlay(*options.trailing);
  }
  show_all();
}

AgreementRow::AgreementRow(bool agreed, std::function<void()> onToggle,
                           std::function<void(const std::string& path)> openSupport)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  get_style_context()->add_class("login-agree");
  image_ = Gtk::make_managed<Gtk::Image>();
  box_ = Gtk::make_managed<ui::TapArea>(std::move(onToggle), "同意服务协议和隐私政策");
  box_->get_style_context()->add_class("login-agree-box");
  box_->set_size_request(kCheckSize, kCheckSize);
  box_->set_valign(Gtk::ALIGN_CENTER);
  box_->add(*image_);
  pack_start(*box_, Gtk::PACK_SHRINK);
  pack_start(*greyText("   我已阅读并同意"), Gtk::PACK_SHRINK);
  pack_start(*makeLinkButton("服务协议", [openSupport] { openSupport("support/agreement"); }),
             Gtk::PACK_SHRINK);
  pack_start(*greyText("和"), Gtk::PACK_SHRINK);
  pack_start(*makeLinkButton("隐私政策", [openSupport] { openSupport("support/privacy_policy"); }),
             Gtk::PACK_SHRINK);
  // Uses image_ and box_, so it comes after both are made.
  setAgreed(agreed);
  show_all();
}

// Doesn't call onToggle. Exactly one of the two classes is left on the box, also when the picture
// can't be loaded.
void AgreementRow::setAgreed(bool agreed) {
  if (auto picture = checkPicture(agreed)) image_->set(picture);
  box_->get_style_context()->remove_class(agreed ? "unticked" : "ticked");
  box_->get_style_context()->add_class(agreed ? "ticked" : "unticked");
}

}  // namespace account
