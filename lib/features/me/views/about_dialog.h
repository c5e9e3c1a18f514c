// The about page: the app's icon and version, the agreement and privacy pages (in the
// system browser), the model filings, the support address (copied) and the legal lines
// with the registration number (opening the authority's site in the browser).
//
//   me::showAboutDialog(widget);  // modal; a click outside closes it
//
// It keeps no state and loads nothing; the addresses carry nothing of the session.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>

namespace ui {
class DialogRoute;
class TapArea;
}  // namespace ui

namespace me {

inline constexpr int kAboutDialogWidth = 380;
inline constexpr int kAboutDialogHeight = 550;

class AboutDialog : public Gtk::Box {
 public:
  AboutDialog();

  Gtk::Label& versionLabel() { return *version_; }
  ui::TapArea& agreementRow() { return *agreement_; }
  ui::TapArea& privacyRow() { return *privacy_; }
  ui::TapArea& filingRow() { return *filing_; }
  ui::TapArea& contactRow() { return *contact_; }
  Gtk::Button& registrationLink() { return *registration_; }

 private:
  ui::TapArea* addRow(Gtk::Box& rows, const std::string& title, const std::string& trailing);

  Gtk::Label* version_ = nullptr;
  ui::TapArea* agreement_ = nullptr;
  ui::TapArea* privacy_ = nullptr;
  ui::TapArea* filing_ = nullptr;
  ui::TapArea* contact_ = nullptr;
  Gtk::Button* registration_ = nullptr;
};

std::shared_ptr<ui::DialogRoute> showAboutDialog(Gtk::Widget& context);

}  // namespace me
