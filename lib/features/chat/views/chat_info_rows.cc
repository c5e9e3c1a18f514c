/*
 * Builds the pieces from which the chat information page and its sections are put together:
 * sections, rows, values, link texts, switches and buttons, along with the stylesheet their
 * classes rely on. A caller starts with infoSection, makes rows with infoRow, handing it a value
 * or switch as the end widget, and adds them through addInfoRow, which places the dividers. The
 * builders keep no state of their own, and behaviour comes in as callbacks. The widgets are
 * managed, so the container that takes them owns them.
 */
#include "features/chat/views/chat_info_rows.h"

#include <gtkmm.h>

#include "app/links/link_opener.h"
#include "features/chat/chat_info_labels.h"
#include "ui/common/tap_area.h"
#include "ui/text/markup.h"
#include "ui/theme/assets.h"
#include "ui/theme/theme_css.h"

namespace chat {

namespace {

// Width and height appear again as min-width and min-height of .chat-info-button in the stylesheet
// below; change them together.
constexpr int kInfoButtonWidth = 180;
constexpr int kInfoButtonHeight = 32;
constexpr int kInfoArrowSize = 14;
constexpr double kInfoTextSize = 12;
// infoLinkText repeats this grey as #8A8A8A in its own stylesheet, so both have to change
// together.
constexpr ui::Argb kInfoLinkGrey = 0xFF8A8A8A;

}  // namespace

// Colours are written as @names, so the palette argument goes unused. The camera layer's radius of
// 20px is half the page's 40 pixel avatar, which makes the layer a circle; another avatar size
// needs another radius.
void addChatInfoCss() {
  ui::addThemeCss("chat-info-page", [](const ui::AppPalette&) {
    return ".chat-info-page, .chat-info-main { background-color: @surface; }\n"
           ".chat-info-side { background-color: @surface; border-right: 1px solid @separator; }\n"
           ".chat-info-section { margin: 6px 12px; }\n"
           ".chat-info-section-title { font-size: 12px; color: @textHint; margin: 6px 0 2px 0; }\n"
           ".chat-info-row { padding: 8px 0; min-height: 24px; }\n"
           ".chat-info-row-title { font-size: 14px; color: @textPrimary; }\n"
           ".chat-info-row-subtitle { font-size: 11px; color: @textHint; }\n"
           ".chat-info-value { font-size: 12px; color: @textSecondary; }\n"
           ".chat-info-name { font-size: 14px; color: @textPrimary; font-weight: 600; }\n"
           ".chat-info-meta { font-size: 12px; color: @textSecondary; }\n"
           ".chat-info-camera { background-color: rgba(0,0,0,0.26); border-radius: 20px; }\n"
           ".chat-info-button { min-width: 180px; min-height: 32px; border-radius: 6px;\n"
           "  border: 1px solid @separator; background: transparent; color: @textPrimary;\n"
           "  background-image: none; box-shadow: none; text-shadow: none;\n"
           "  font-size: 14px; padding: 0; }\n"
           ".chat-info-button label { color: @textPrimary; text-shadow: none; }\n"
           ".chat-info-button:hover { background-color: @hoverBackground; }\n"
           ".chat-info-danger { color: @danger; }\n"
           ".chat-info-report { font-size: 12px; color: @textHint; background: transparent;\n"
           "  border: none; box-shadow: none; padding: 2px 6px; }\n"
           ".chat-info-divider { background-color: @separator; min-height: 1px; }\n";
  });
}

Gtk::Box* infoSection(const std::string& title) {
  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  section->get_style_context()->add_class("chat-info-section");
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  label->get_style_context()->add_class("chat-info-section-title");
  section->pack_start(*label, Gtk::PACK_SHRINK);
  return section;
}

// Rows have to go into a box made by infoSection, whose title makes the count 1 for the first row,
// so no divider is added. The second row finds 2 children and gets one. In a box without a title
// the first divider would be missing.
void addInfoRow(Gtk::Box& section, Gtk::Widget& row) {
  // The title counts as the first child; rows after the first get a divider above.
  if (section.get_children().size() > 1) {
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
    section.pack_start(*divider, Gtk::PACK_SHRINK);
  }
  section.pack_start(row, Gtk::PACK_SHRINK);
}

// Aspect ratio is not kept: the image is stretched to exactly the given size. If it cannot be
// loaded, an empty box of that size takes its place, so neighbours do not move. Callers may
// therefore not assume the result is a Gtk::Image.
Gtk::Widget* infoAssetImage(const std::string& asset, int width, int height) {
  try {
    auto pixbuf = Gdk::Pixbuf::create_from_file(ui::assetPath(asset), width, height, false);
    return Gtk::make_managed<Gtk::Image>(pixbuf);
  } catch (const Glib::Error&) {
    auto* box = Gtk::make_managed<Gtk::Box>();
    box->set_size_request(width, height);
    return box;
  }
}

// Takes the spec by value so that the callback can be moved out of it. Title and subtitle take the
// free width, which pushes the end widget and the arrow to the right edge. The badge and the end
// widget are handed over and belong to the row afterwards.
Gtk::Widget* infoRow(InfoRowSpec spec) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  line->get_style_context()->add_class("chat-info-row");
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* titleLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* title = Gtk::make_managed<Gtk::Label>(spec.title);
  title->set_xalign(0);
  title->get_style_context()->add_class("chat-info-row-title");
  titleLine->pack_start(*title, Gtk::PACK_SHRINK);
  if (spec.titleBadge) titleLine->pack_start(*spec.titleBadge, Gtk::PACK_SHRINK);
  texts->pack_start(*titleLine, Gtk::PACK_SHRINK);
  if (!spec.subtitle.empty()) {
    auto* subtitle = Gtk::make_managed<Gtk::Label>(spec.subtitle);
    subtitle->set_xalign(0);
    subtitle->set_line_wrap(true);
    // Caps the natural width, so a long subtitle wraps onto more lines instead of widening the 304
    // pixel panel.
    subtitle->set_max_width_chars(18);
    subtitle->get_style_context()->add_class("chat-info-row-subtitle");
    texts->pack_start(*subtitle, Gtk::PACK_SHRINK);
  }
  texts->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  if (spec.end) {
    spec.end->set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(*spec.end, Gtk::PACK_SHRINK);
  }
  if (spec.arrow) {
    auto* arrow = infoAssetImage(kInfoArrowAsset, kInfoArrowSize, kInfoArrowSize);
    arrow->set_valign(Gtk::ALIGN_CENTER);
    arrow->get_style_context()->add_class("chat-info-arrow");
    line->pack_start(*arrow, Gtk::PACK_SHRINK);
  }
  // Without a callback the bare line is returned, so a row that does nothing does not react to
  // taps, even if it shows an arrow.
  if (!spec.onTap) return line;
  auto* tap = Gtk::make_managed<ui::TapArea>(std::move(spec.onTap), spec.title);
  tap->add(*line);
  return tap;
}

Gtk::Label* infoValue(const std::string& text, int maxWidth) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("chat-info-value");
  label->set_xalign(1);
  // A positive maxWidth gives a fixed column: the one-character natural width leaves the size to
  // the request, and longer text ends in an ellipsis. With zero or less the label takes the full
  // width of its text.
  if (maxWidth > 0) {
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_size_request(maxWidth, -1);
    label->set_max_width_chars(1);
  }
  return label;
}

Gtk::Label* infoLinkText(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_xalign(0);
  label->set_line_wrap(true);
  // Breaks inside a word where needed, since a long link has no spaces at which to wrap.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_selectable(true);
  label->set_max_width_chars(20);
  const ui::TextStyle plain{.size = kInfoTextSize};
  const ui::TextStyle link{.size = kInfoTextSize, .color = kInfoLinkGrey, .underline = true};
  std::string markup;
  // Links and plain stretches are styled piece by piece and joined in order, so the label shows
  // the whole text. A link's own text serves as its target too.
  for (const ui::TextPiece& piece : splitInfoLinks(text)) {
    markup += piece.link ? ui::linkMarkup(piece.text, piece.text, link)
                         : ui::styledMarkup(piece.text, plain);
  }
  label->set_markup(markup);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("label link, label link:visited { color: #8A8A8A; }");
  label->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  // Connected ahead of GTK's default handler; returning true stops that one, so the link is not
  // opened a second time.
  label->signal_activate_link().connect(
      [](const Glib::ustring& uri) {
        app::openLink(uri, app::LaunchMode::externalApplication);
        return true;
      },
      false);
  return label;
}

// Shows a stored value and asks for changes without applying them itself. Say it is off and the
// user turns it on: the handler gets true, sets the switch back to off, calls changed(true) and
// returns true so that GTK does not store the new state. It shows on once it is built again from a
// record that says on. If the change fails, there is nothing to undo.
Gtk::Switch* infoSwitch(bool on, bool enabled, std::function<void(bool)> changed) {
  auto* sw = Gtk::make_managed<Gtk::Switch>();
  // Set before the handler is connected, so the initial value does not count as a request from the
  // user.
  sw->set_active(on);
  sw->set_sensitive(enabled);
  auto resetting = std::make_shared<bool>(false);
  sw->signal_state_set().connect(
      [sw, resetting, changed = std::move(changed)](bool wanted) {
        // set_active below emits the same signal again. This inner call returns false, so GTK's
        // default handler stores the restored state, and changed is not called for it.
        if (*resetting) return false;
        // Back to where the record says; the record's change moves it.
        *resetting = true;
        sw->set_active(!wanted);
        *resetting = false;
        if (changed) changed(wanted);
        return true;
      },
      false);
  return sw;
}

// onClick is connected untested, unlike infoRow's onTap, so callers must pass a function that can
// be called. The same holds for infoTextButton.
Gtk::Widget* infoButton(const std::string& text, std::function<void()> onClick) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  button->get_style_context()->add_class("chat-info-button");
  button->set_size_request(kInfoButtonWidth, kInfoButtonHeight);
  button->set_halign(Gtk::ALIGN_CENTER);
  button->signal_clicked().connect(std::move(onClick));
  return button;
}

// The quiet variant: no border and small hint-coloured text, with no fixed size, so it is as wide
// as its label.
Gtk::Widget* infoTextButton(const std::string& text, std::function<void()> onClick) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("chat-info-report");
  button->set_halign(Gtk::ALIGN_CENTER);
  button->signal_clicked().connect(std::move(onClick));
  return button;
}

}  // namespace chat
