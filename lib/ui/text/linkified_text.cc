#include "ui/text/linkified_text.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "ui/text/markup.h"

namespace ui {

LinkifiedText::LinkifiedText(const std::string& text, TextStyle style, LinkHandler onTapLink,
                             TextStyle linkStyle)
    : style_(std::move(style)), linkStyle_(std::move(linkStyle)), onTapLink_(std::move(onTapLink)) {
  set_selectable(true);
  set_line_wrap(true);
  set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  set_xalign(0.0f);
  set_lines(-1);
  if (linkStyle_.color) {
    // The label paints links in the theme's link colour over the markup's; a colour of the
    // caller's own goes through the link node's style instead.
    auto css = Gtk::CssProvider::create();
    css->load_from_data("label link, label link:visited { color: " + cssColor(*linkStyle_.color) +
                        "; }");
    get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  signal_activate_link().connect(
      [this](const Glib::ustring& uri) {
        tapLink(uri);
        return true;
      },
      false);
  setText(text);
}

void LinkifiedText::setText(const std::string& text) {
  pieces_ = splitLinks(text);
  std::string markup;
  const TextStyle link = style_.merged(linkStyle_);
  for (const TextPiece& p : pieces_) {
    markup += p.link ? linkMarkup(p.text, p.text, link) : styledMarkup(p.text, style_);
  }
  set_markup(markup);
}

void LinkifiedText::tapLink(const std::string& url) {
  if (onTapLink_) {
    onTapLink_(url);
  } else {
    openLinkHook(url);
  }
}

}  // namespace ui
