#include "features/chat/views/full_text_dialog.h"

#include <glib.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <any>
#include <vector>

#include "ui/dialogs/app_dialog.h"

namespace chat {

namespace {
constexpr int kTextWidth = 560;
constexpr int kTextHeight = 420;
constexpr char kCloseLabel[] = "关闭";
constexpr char kIcon[] = "text-x-generic-symbolic";

// Paragraphs longer than this are laid out as several lines of the view: a text view lays
// out each of its lines whole, so one paragraph of a million characters held the window
// for seconds. The breaks between pieces are hidden, so selecting and copying give the text.
constexpr long kPieceChars = 2000;
// How far back from a piece's end a space is looked for, so pieces mostly end between words.
constexpr long kSpaceLookback = 200;

// The byte offsets where `text` gets a hidden break: after at most kPieceChars characters
// since the last line break, preferably just after a space.
std::vector<std::size_t> pieceBreaks(const std::string& text) {
  std::vector<std::size_t> breaks;
  long sinceBreak = 0;
  std::size_t lastSpace = std::string::npos;
  long charsAtSpace = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* p = begin; p < end; p = g_utf8_next_char(p)) {
    if (*p == '\n') {
      sinceBreak = 0;
      lastSpace = std::string::npos;
      continue;
    }
    if (sinceBreak == kPieceChars) {
      const bool spaceNear = lastSpace != std::string::npos && sinceBreak - charsAtSpace <= kSpaceLookback;
      const std::size_t at = spaceNear ? lastSpace : static_cast<std::size_t>(p - begin);
      breaks.push_back(at);
      sinceBreak = spaceNear ? sinceBreak - charsAtSpace : 0;
      lastSpace = std::string::npos;
    }
    ++sinceBreak;
    if (*p == ' ') {
      lastSpace = static_cast<std::size_t>(p - begin) + 1;
      charsAtSpace = sinceBreak;
    }
  }
  return breaks;
}

}  // namespace

void fillWholeText(const Glib::RefPtr<Gtk::TextBuffer>& buffer, const std::string& text) {
  const auto breaks = pieceBreaks(text);
  buffer->set_text("");
  auto hidden = buffer->create_tag();
  hidden->property_invisible() = true;
  std::size_t from = 0;
  for (std::size_t at : breaks) {
    buffer->insert(buffer->end(), text.data() + from, text.data() + at);
    buffer->insert_with_tag(buffer->end(), "\n", hidden);
    from = at;
  }
  buffer->insert(buffer->end(), text.data() + from, text.data() + text.size());
}

void showFullTextDialog(Gtk::Widget& context, const std::string& text) {
  auto column = [text](ui::DialogRoute& route) -> Gtk::Widget* {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->pack_start(*Gtk::make_managed<ui::AppDialogHeader>(kIcon, kFullTextTitle, std::nullopt),
                    Gtk::PACK_SHRINK);
    // A text view lays out in pieces as it is scrolled, where a label would lay out the
    // whole text at once.
    auto* view = Gtk::make_managed<Gtk::TextView>();
    view->set_editable(false);
    view->set_cursor_visible(false);
    view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    fillWholeText(view->get_buffer(), text);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_size_request(kTextWidth, kTextHeight);
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->add(*view);
    box->pack_start(*Gtk::make_managed<ui::AppDialogBody>("", scroller), Gtk::PACK_EXPAND_WIDGET);
    auto* close = Gtk::make_managed<ui::AppDialogButton>(
        kCloseLabel, [&route] { route.pop(); }, true, false);
    box->pack_start(*Gtk::make_managed<ui::AppDialogButtonRow>(std::vector<Gtk::Widget*>{close}),
                    Gtk::PACK_SHRINK);
    box->show_all();
    return box;
  };
  ui::pushAppDialog(context, column, ui::AppDialogSize::lg, true, [](std::any) {});
}

}  // namespace chat
