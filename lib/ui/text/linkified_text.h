// LinkifiedText: selectable text whose web addresses are tappable.
//
//   auto* t = Gtk::make_managed<ui::LinkifiedText>(body, ui::TextStyle{.size = 14},
//                                                  [](const std::string& url) { ... },
//                                                  ui::TextStyle{.underline = true});
//
// One paragraph without a line limit; plain pieces in `style`, addresses in `linkStyle`
// with the hand cursor. A tap on an address calls `onTapLink` with the address as written,
// or ui::openLinkHook when no handler is given.
#pragma once

#include <gtkmm/label.h>

#include <string>
#include <vector>

#include "ui/text/link_handler.h"
#include "ui/text/linkify.h"
#include "ui/text/text_style.h"

namespace ui {

class LinkifiedText : public Gtk::Label {
 public:
  LinkifiedText(const std::string& text, TextStyle style, LinkHandler onTapLink = {},
                TextStyle linkStyle = TextStyle{.underline = true});

  void setText(const std::string& text);
  const std::vector<TextPiece>& pieces() const { return pieces_; }
  // What a tap on `url` does (tests, keyboard activation).
  void tapLink(const std::string& url);

 private:
  TextStyle style_;
  TextStyle linkStyle_;
  LinkHandler onTapLink_;
  std::vector<TextPiece> pieces_;
};

}  // namespace ui
