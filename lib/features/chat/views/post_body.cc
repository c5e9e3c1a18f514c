/*
 * Chooses the widget for a post's body by its numeric content type. Plain text becomes a label or
 * linkified text, Markdown and HTML go to their views with the dark or light mode in force at that
 * moment, and an unknown number gives a label with the notice.
 */
#include "features/chat/views/post_body.h"

#include <gtkmm/label.h>

#include "ui/text/html_view.h"
#include "ui/text/linkified_text.h"
#include "ui/text/markdown_view.h"
#include "ui/theme/palette.h"

namespace chat {

namespace {

constexpr int kPostBodyPlain = 1;
constexpr int kPostBodyMarkdown = 2;
constexpr int kPostBodyNone = 3;
constexpr int kPostBodyHtml = 4;
constexpr double kPostBodyTextSize = 14;

bool postBodyDark() { return ui::appliedPaletteMode() == ui::ChatThemeMode::dark; }

Gtk::Label* postBodyLabel(const std::string& text, const std::string& cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_selectable(true);
  // A selectable label could otherwise take the keyboard focus, and GTK then selects its whole
  // text.
  label->set_can_focus(false);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0);
  label->set_halign(Gtk::ALIGN_START);
  return label;
}

}  // namespace

Gtk::Widget* buildPostBody(const std::string& content, int contentType,
                           const PostBodyOptions& options) {
  // Still empty when neither handler is set. The views then get an empty LinkHandler, because a
  // lambda around an empty std::function would throw when a link is clicked.
  auto rich = options.richLink ? options.richLink : options.onLink;
  switch (contentType) {
    case kPostBodyPlain: {
      if (!options.linkifyPlainText) return postBodyLabel(content, options.textClass);
      auto* text = Gtk::make_managed<ui::LinkifiedText>(
          content, ui::TextStyle{.size = kPostBodyTextSize}, options.onLink);
      text->get_style_context()->add_class(options.textClass);
      text->set_xalign(0);
      text->set_halign(Gtk::ALIGN_FILL);
      return text;
    }
    case kPostBodyMarkdown:
      return Gtk::make_managed<ui::MarkdownBody>(
          content, postBodyDark(),
          rich ? ui::LinkHandler([rich](const std::string& url) { rich(url); }) : ui::LinkHandler{});
    // Null is a regular result here, so callers must test it before packing.
    case kPostBodyNone:
      return nullptr;
    case kPostBodyHtml:
      return Gtk::make_managed<ui::HtmlView>(
          content, postBodyDark(),
          rich ? ui::LinkHandler([rich](const std::string& url) { rich(url); }) : ui::LinkHandler{});
    default:
      return postBodyLabel(kUnsupportedPostBody, options.textClass);
  }
}

}  // namespace chat
