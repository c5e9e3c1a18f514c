/*
 * Builds the about card and opens it as a modal dialog. The constructor stacks the icon, version,
 * tappable rows and legal lines in one scrolling column, with texts and addresses taken from the
 * settings. Taps either start a detached task, which opens a page or copies the support address,
 * or open the filing dialog over this one.
 */
#include "features/me/views/about_dialog.h"

#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>

#include "app/home/rail_icon.h"
#include "app/links/link_opener.h"
#include "app/toast/toast.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "features/me/about_texts.h"
#include "features/me/views/about_css.h"
#include "features/me/views/model_filing_dialog.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/platform/clipboard.h"

namespace me {

namespace {

constexpr char kAboutIcon[] = "images/appIcon/icon_original.png";
constexpr int kAboutIconSize = 60;
constexpr int kAboutIconTop = 30;
constexpr int kAboutVersionTop = 20;
constexpr int kAboutRowsTop = 20;
constexpr int kAboutLegalTop = 120;
constexpr int kAboutLegalGap = 6;
constexpr int kAboutBottom = 24;
constexpr char kCopyFailedToast[] = "复制失败";

// The toast only once the clipboard holds the address: a refused copy says so.
core::Task<void> copySupportEmail(std::string address) {
  // The address belongs to the coroutine's frame, because the caller detaches the task and does
  // not wait for the copy.
  auto copying = ui::copyText(std::move(address));
  const bool copied = co_await std::move(copying);
  app::showToast(copied ? kEmailCopiedToast : kCopyFailedToast);
}

// The label is managed, so the caller has to put it into a container, which then owns it. Long
// text wraps, with its lines centred.
Gtk::Label* aboutLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  return label;
}

}  // namespace

AboutDialog::AboutDialog() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  ensureAboutCss();
  get_style_context()->add_class("about-card");
  // A minimum size; the route's maximum is the same 380 by 550, so longer content scrolls and does
  // not stretch the card.
  set_size_request(kAboutDialogWidth, kAboutDialogHeight);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Scrolls with the wheel and the keyboard, without a bar.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_EXTERNAL);
  // The scroller is the card's only direct child and takes its whole height.
  scroller->set_vexpand(true);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  scroller->add(*column);

  auto* icon = Gtk::make_managed<Gtk::Image>();
  // When no surface comes back the image stays empty, and the size request below still keeps its
  // 60 by 60 place. The scale factor is passed so the icon can be rendered for high-density
  // screens.
  if (auto surface = app::plainIcon(kAboutIcon, kAboutIconSize, get_scale_factor())) {
    icon->set(surface);
  }
  icon->set_size_request(kAboutIconSize, kAboutIconSize);
  icon->set_margin_top(kAboutIconTop);
  icon->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*icon, Gtk::PACK_SHRINK);

  // The member pointers do not own their widgets: the container tree does, so the accessors are
  // valid only while the dialog lives.
  version_ = aboutLabel(aboutVersionLine(core::appVersion), "about-version");
  version_->set_margin_top(kAboutVersionTop);
  column->pack_start(*version_, Gtk::PACK_SHRINK);

  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  rows->set_margin_top(kAboutRowsTop);
  column->pack_start(*rows, Gtk::PACK_SHRINK);
  const core::Settings& settings = core::settings();
  agreement_ = addRow(*rows, "用户协议", "");
  // The row's handler returns at once; detaching lets the launch run on with nobody awaiting its
  // result.
  agreement_->setOnTap([] { app::launchUrl(app::webSiteUri(kAgreementPath)).detach(); });
  privacy_ = addRow(*rows, "隐私协议", "");
  privacy_->setOnTap([] { app::launchUrl(app::webSiteUri(kPrivacyPolicyPath)).detach(); });
  filing_ = addRow(*rows, "模型备案公示", "");
  // Capturing this is sound because the row is a child of the dialog and its handler goes with it.
  filing_->setOnTap([this] { showModelFilingDialog(*this); });
  contact_ = addRow(*rows, "联系方式", settings.supportEmail);
  // The handler keeps its own copy of the address, and each tap passes on a fresh one, so the row
  // can be tapped repeatedly.
  contact_->setOnTap([address = settings.supportEmail] { copySupportEmail(address).detach(); });

  auto* legal = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kAboutLegalGap);
  legal->set_margin_top(kAboutLegalTop);
  legal->set_margin_bottom(kAboutBottom);
  legal->pack_start(*aboutLabel(settings.copyrightLine, "about-legal"), Gtk::PACK_SHRINK);
  legal->pack_start(*aboutLabel(settings.companyName, "about-legal"), Gtk::PACK_SHRINK);
  auto* registrationLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  registrationLine->set_halign(Gtk::ALIGN_CENTER);
  registrationLine->pack_start(*aboutLabel(kRegistrationLabel, "about-legal"), Gtk::PACK_SHRINK);
  // The button shows the registration number, while a click opens the authority's address, copied
  // into the handler.
  registration_ = Gtk::make_managed<Gtk::Button>(settings.appRegistrationNumber);
  registration_->get_style_context()->add_class("about-registration");
  registration_->set_relief(Gtk::RELIEF_NONE);
  registration_->signal_clicked().connect([url = settings.registrationAuthorityUrl] {
    app::launchUrl(url, app::LaunchMode::externalApplication).detach();
  });
  registrationLine->pack_start(*registration_, Gtk::PACK_SHRINK);
  legal->pack_start(*registrationLine, Gtk::PACK_SHRINK);
  column->pack_start(*legal, Gtk::PACK_SHRINK);
  // GTK 3 widgets start hidden, so the whole tree is shown once it is complete.
  show_all();
}

// Returns the row without an action: it starts with an empty handler, and the constructor sets the
// real one through setOnTap. The row is already packed into the given box, which owns it.
ui::TapArea* AboutDialog::addRow(Gtk::Box& rows, const std::string& title,
                                 const std::string& trailing) {
  auto* row = Gtk::make_managed<ui::TapArea>(std::function<void()>{}, title);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  line->get_style_context()->add_class("about-row");
  auto* name = Gtk::make_managed<Gtk::Label>(title);
  name->get_style_context()->add_class("about-row-title");
  name->set_xalign(0);
  line->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  // An empty trailing text adds no label; of the four rows only the contact row passes one.
  if (!trailing.empty()) {
    auto* end = Gtk::make_managed<Gtk::Label>(trailing);
    end->get_style_context()->add_class("about-row-trailing");
    // An address too long for the row loses its middle and keeps both ends readable.
    end->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    line->pack_end(*end, Gtk::PACK_SHRINK);
  }
  row->add(*line);
  // The inner box carries the about-row class, whose hovered rule paints the background, so it is
  // the hover target and not the tap area around it.
  row->setHoverTarget(*line);
  rows.pack_start(*row, Gtk::PACK_SHRINK);
  return row;
}

std::shared_ptr<ui::DialogRoute> showAboutDialog(Gtk::Widget& context) {
  // The builder ignores its route because nothing in the card closes the dialog itself.
  return ui::pushDialog(
      context, [](ui::DialogRoute&) -> Gtk::Widget* { return Gtk::make_managed<AboutDialog>(); },
      {.barrierDismissible = true, .maxWidth = kAboutDialogWidth, .maxHeight = kAboutDialogHeight});
}

}  // namespace me
