/*
 * Lays out a fixed-size card with an introduction, a heading and one box for each row that
 * modelFilingRows gives. Everything is built once in the constructor and does not change
 * afterwards. The boxes belong to the widget tree; rows_ only points at them.
 */
#include "features/me/views/model_filing_dialog.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "features/me/about_texts.h"
#include "features/me/views/about_css.h"
#include "ui/dialogs/dialog_host.h"

namespace me {

namespace {

constexpr int kFilingSidePadding = 14;
constexpr int kFilingEndPadding = 20;
constexpr int kFilingHeadingTop = 20;
constexpr int kFilingRowPadding = 6;

// Wrapping matters here: the scroller has no horizontal scrolling, so a long unwrapped text would
// push the card wider than intended. The xalign of 0 keeps text at the left edge even when the
// label is given the full column width.
Gtk::Label* filingLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  label->set_line_wrap(true);
  return label;
}

}  // namespace

ModelFilingDialog::ModelFilingDialog() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  ensureAboutCss();
  get_style_context()->add_class("filing-card");
  set_size_request(kModelFilingDialogWidth, kModelFilingDialogHeight);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(kFilingSidePadding);
  column->set_margin_end(kFilingSidePadding);
  column->set_margin_top(kFilingEndPadding);
  column->set_margin_bottom(kFilingEndPadding);
  scroller->add(*column);

  column->pack_start(*filingLabel(kModelFilingIntro, "filing-intro"), Gtk::PACK_SHRINK);
  auto* heading = filingLabel("备案号", "filing-heading");
  heading->set_margin_top(kFilingHeadingTop);
  column->pack_start(*heading, Gtk::PACK_SHRINK);

  // A divider goes before each row except the first, so four rows would get three dividers and
  // none would sit at the top or bottom. Dividers stay out of rows_, which keeps rows_[i] equal to
  // the i-th filing.
  bool first = true;
  for (const ModelFilingRow& row : modelFilingRows()) {
    if (!first) {
      auto* divider = Gtk::make_managed<Gtk::Box>();
      divider->get_style_context()->add_class("filing-divider");
      column->pack_start(*divider, Gtk::PACK_SHRINK);
    }
    first = false;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    box->set_margin_top(kFilingRowPadding);
    box->set_margin_bottom(kFilingRowPadding);
    box->pack_start(*filingLabel(row.title, "filing-title"), Gtk::PACK_SHRINK);
    box->pack_start(*filingLabel(row.value, "filing-value"), Gtk::PACK_SHRINK);
    column->pack_start(*box, Gtk::PACK_SHRINK);
    rows_.push_back(box);
  }
  show_all();
}

std::shared_ptr<ui::DialogRoute> showModelFilingDialog(Gtk::Widget& context) {
  // The limits match the size request in the constructor, so longer lists scroll and the dialog
  // does not grow.
  return ui::pushDialog(
      context,
      [](ui::DialogRoute&) -> Gtk::Widget* { return Gtk::make_managed<ModelFilingDialog>(); },
      {.barrierDismissible = true,
       .maxWidth = kModelFilingDialogWidth,
       .maxHeight = kModelFilingDialogHeight});
}

}  // namespace me
