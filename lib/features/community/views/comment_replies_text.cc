/*
 * Renders a reply's text as Pango markup in a wrapping label. setContent() parses the content's
 * prefix, and the result decides between plain text and a line with a clickable name; tapName()
 * consults the same stored prefix.
 */
#include "features/community/views/comment_replies_text.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "ui/text/markup.h"
#include "ui/theme/palette.h"

namespace community {

namespace {

constexpr char kReplyNameHref[] = "reply-name";

}  // namespace

ReplyText::ReplyText(const std::string& content, ui::TextStyle normalStyle,
                     ui::TextStyle highlightStyle, std::function<void()> onTap)
    : normal_(std::move(normalStyle)),
      highlight_(std::move(highlightStyle)),
      onTap_(std::move(onTap)) {
  set_line_wrap(true);
  set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  set_xalign(0.0f);
  set_track_visited_links(false);
  if (highlight_.color) {
    // Labels paint links in the theme's link colour over the markup's.
    auto css = Gtk::CssProvider::create();
    css->load_from_data("label link, label link:visited { color: " +
                        ui::cssColor(*highlight_.color) + "; text-decoration-line: none; }");
    get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  // Connected ahead of the default handler, and returning true ends the signal there, so GTK does
  // not try to open the placeholder href as an address.
  signal_activate_link().connect(
      [this](const Glib::ustring&) {
        tapName();
        return true;
      },
      false);
  setContent(content);
}

// A user id with nickname "Li" and text "ok" reads "回复 @Li：ok". Without a user id, the whole
// content is shown unchanged.
void ReplyText::setContent(const std::string& content) {
  prefix_ = parseReplyPrefix(content);
  if (!hasNameLink()) {
    set_markup(ui::styledMarkup(content, normal_));
    return;
  }
  set_markup(ui::styledMarkup("回复 ", normal_) +
             ui::linkMarkup("@" + prefix_.nickname.value_or(""), kReplyNameHref,
                            normal_.merged(highlight_)) +
             ui::styledMarkup("：", normal_) + ui::styledMarkup(prefix_.text, normal_));
}

void ReplyText::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
}

void ReplyText::tapName() {
  if (hasNameLink() && onTap_) onTap_();
}

}  // namespace community
