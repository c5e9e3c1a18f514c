/*
 * Lays out a fixed-size notice card by absolute pixel positions over a background picture and
 * opens it as a modal dialog. showNewVersionDialog hands the dialog host a builder; the builder
 * creates the card and gives it a callback that pops its own route, so the card itself knows
 * nothing about routes. The release notes pass through versionNotesText before they reach their
 * label. The download button starts a detached task that touches no part of the card.
 */
#include "features/me/views/new_version_dialog.h"

#include <gtkmm/fixed.h>
#include <gtkmm/image.h>

#include "app/home/rail_icon.h"
#include "app/links/link_opener.h"
#include "ui/common/clip_frame.h"
#include "ui/common/max_size_bin.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/theme_css.h"

namespace me {

namespace {

constexpr char kVersionPicture[] = "images/home/check_version.png";
constexpr int kVersionCorner = 12;
// Left edge shared by the title row, the line below it and the notes; like the tops below, it
// counts pixels from the card's top left corner.
constexpr int kVersionLeft = 45;
constexpr int kVersionTitleTop = 135;
constexpr int kVersionPillGap = 25;
constexpr int kVersionPillWidth = 60;
constexpr int kVersionPillHeight = 22;
constexpr int kVersionLineTop = 172;
constexpr int kVersionNotesTop = 195;
constexpr int kVersionNotesRight = 25;
constexpr int kVersionButtonWidth = 106;
constexpr int kVersionButtonHeight = 34;
constexpr int kVersionButtonGap = 40;
constexpr int kVersionCloseTop = 263;
constexpr int kVersionDownloadTop = 258;
// The notes stop a little above the buttons, so no line runs under them.
constexpr int kVersionNotesBottomGap = 6;

// The palette argument stays unused because the rules name theme colours such as @primary instead
// of writing out their values. The constructor calls this before it adds any of these classes.
void ensureNewVersionCss() {
  ui::addThemeCss("new-version", [](const ui::AppPalette&) {
    std::string css;
    css += ".new-version-card { background-color: @dialogSurface; }\n";
    css += ".new-version-title { font-size: 18px; font-weight: 400; color: @textPrimary; }\n";
    // shade with a factor above 1 lightens, so the gradient runs from a lighter primary on the
    // left to the plain one on the right. The download button uses the same pair.
    css +=
        ".new-version-pill { font-size: 10px; font-weight: 500; color: @surface;"
        " border-radius: 15px; background-image: linear-gradient(to right, shade(@primary, 1.25),"
        " @primary); }\n";
    css += ".new-version-line, .new-version-notes { font-size: 12px; color: @textSecondary; }\n";
    css +=
        "button.new-version-close { background: none; border: 1px solid @primary;"
        " border-radius: 17px; box-shadow: none; padding: 0; }\n";
    css += "button.new-version-close label { font-size: 15px; color: @primary; }\n";
    css +=
        "button.new-version-download { border: none; border-radius: 17px; box-shadow: none;"
        " padding: 0; background-image: linear-gradient(to right, shade(@primary, 1.25),"
        " @primary); }\n";
    css += "button.new-version-download label { font-size: 15px; color: @surface; }\n";
    return css;
  });
}

// The outcome of the launch is dropped: the click handler has nothing to wait with and shows
// nothing afterwards.
core::Task<void> openHomePage() {
  auto launching = app::launchUrl(app::webSiteUri("/"));
  co_await std::move(launching);
}

}  // namespace

// Makes a single pass, so replaced text is not scanned again. The four characters a, backslash, n,
// b come out as three: a, line break, b. A backslash at the very end, or before another character,
// is copied as it is.
std::string versionNotesText(const std::string& notes) {
  std::string out;
  // The output can only be as long as the input or shorter, so one reservation is enough.
  out.reserve(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (notes[i] == '\\' && i + 1 < notes.size() && notes[i + 1] == 'n') {
      out += '\n';
      // Steps over the "n" as well, which would otherwise appear at the start of the new line.
      ++i;
    } else {
      out += notes[i];
    }
  }
  return out;
}

// The order of the put calls matters: the picture goes in first, and what follows is drawn on top
// of it. An empty `close` is allowed and makes the close button do nothing.
NewVersionDialog::NewVersionDialog(const std::string& version, const std::string& notes,
                                   std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  ensureNewVersionCss();
  auto* frame = Gtk::make_managed<ui::ClipFrame>(kNewVersionWidth, kNewVersionHeight,
                                                 ui::ClipFrame::Shape::rounded, kVersionCorner);
  pack_start(*frame, Gtk::PACK_SHRINK);
  // The card colour under the picture, whose lower part is see-through.
  auto* card = Gtk::make_managed<Gtk::Box>();
  card->get_style_context()->add_class("new-version-card");
  frame->add(*card);
  auto* fixed = Gtk::make_managed<Gtk::Fixed>();
  card->pack_start(*fixed, Gtk::PACK_EXPAND_WIDGET);

  auto* picture = Gtk::make_managed<Gtk::Image>();
  // Without a surface the image stays blank and the rest of the card keeps its place, since
  // nothing is positioned relative to the picture.
  if (auto surface = app::plainIcon(kVersionPicture, kNewVersionWidth, get_scale_factor())) {
    picture->set(surface);
  }
  fixed->put(*picture, 0, 0);

  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kVersionPillGap);
  auto* title = Gtk::make_managed<Gtk::Label>("提示");
  title->get_style_context()->add_class("new-version-title");
  titleRow->pack_start(*title, Gtk::PACK_SHRINK);
  pill_.set_text("V" + version);
  pill_.get_style_context()->add_class("new-version-pill");
  pill_.set_size_request(kVersionPillWidth, kVersionPillHeight);
  // Ellipsizing together with a natural width of one character keeps a long version from widening
  // the pill: it stays at its requested width and the text is cut with dots.
  pill_.set_ellipsize(Pango::ELLIPSIZE_END);
  pill_.set_max_width_chars(1);
  pill_.set_valign(Gtk::ALIGN_CENTER);
  titleRow->pack_start(pill_, Gtk::PACK_SHRINK);
  fixed->put(*titleRow, kVersionLeft, kVersionTitleTop);

  auto* line = Gtk::make_managed<Gtk::Label>("有新版本可升级：");
  line->get_style_context()->add_class("new-version-line");
  fixed->put(*line, kVersionLeft, kVersionLineTop);

  // 318 - 45 - 25 leaves 248 pixels for the notes.
  const int notesWidth = kNewVersionWidth - kVersionLeft - kVersionNotesRight;
  // The height limit is 258 - 195 - 6 = 57 pixels, measured up to the download button because that
  // one starts higher than the close button.
  auto* notesBox = Gtk::make_managed<ui::MaxSizeBin>(
      notesWidth, kVersionDownloadTop - kVersionNotesTop - kVersionNotesBottomGap, true);
  notesBox->set_size_request(notesWidth, -1);
  notes_.set_text(versionNotesText(notes));
  notes_.get_style_context()->add_class("new-version-notes");
  // Wrapping with a natural width of one character lets the box decide the line width; a long line
  // of notes would otherwise ask for its full length. WORD_CHAR also breaks inside a word that is
  // wider than the box.
  notes_.set_line_wrap(true);
  notes_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  notes_.set_xalign(0);
  notes_.set_yalign(0);
  notes_.set_max_width_chars(1);
  notesBox->add(notes_);
  fixed->put(*notesBox, kVersionLeft, kVersionNotesTop);

  // Centres the pair: (318 - 2 * 106 - 40) / 2 = 33. Close then spans 33 to 139 and download 179
  // to 285, with 33 pixels left on the right.
  const int buttonsLeft = (kNewVersionWidth - 2 * kVersionButtonWidth - kVersionButtonGap) / 2;
  close_.get_style_context()->add_class("new-version-close");
  close_.set_size_request(kVersionButtonWidth, kVersionButtonHeight);
  // Captures a copy of the callback, because the constructor's parameter is gone by the time of a
  // click.
  close_.signal_clicked().connect([close] {
    if (close) close();
  });
  fixed->put(close_, buttonsLeft, kVersionCloseTop);
  download_.get_style_context()->add_class("new-version-download");
  download_.set_size_request(kVersionButtonWidth, kVersionButtonHeight);
  download_.signal_clicked().connect([] { openHomePage().detach(); });
  fixed->put(download_, buttonsLeft + kVersionButtonWidth + kVersionButtonGap,
             kVersionDownloadTop);
  show_all();
}

// The builder captures `version` and `notes` by reference, so it has to run before this call
// returns.
std::shared_ptr<ui::DialogRoute> showNewVersionDialog(Gtk::Widget& context,
                                                      const std::string& version,
                                                      const std::string& notes) {
  return ui::pushDialog(
      context,
      [&](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<NewVersionDialog>(version, notes, ui::popWith(route));
      },
      ui::ModalOptions{.barrierDismissible = true,
                       .maxWidth = kNewVersionWidth,
                       .fillMaxWidth = false});
}

}  // namespace me
