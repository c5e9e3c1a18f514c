// Splits a text into plain pieces and web addresses, as LinkifiedText shows them.
//
//   for (const ui::TextPiece& p : ui::splitLinks("见 https://a.cn/x 谢谢")) { ... }
//
// An address is http, https, ftp or liqiao with "://", at least two host characters and a
// "." with two to four letters; letters of any case match. The word boundary after the
// top-level domain is an ASCII one, so an address directly followed by Chinese text still
// ends there and becomes a link.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ui {

struct TextPiece {
  std::string text;
  bool link = false;
  bool operator==(const TextPiece&) const = default;
};

// Pieces in order; concatenated they give back `text`. Empty text: no pieces.
std::vector<TextPiece> splitLinks(const std::string& text);

// Another address pattern (ICU syntax), compiled once: for texts whose links follow other
// rules than the message text's. A pattern that does not compile is logged and finds none.
class LinkPattern {
 public:
  explicit LinkPattern(const char* icuPattern);
  ~LinkPattern();
  LinkPattern(const LinkPattern&) = delete;
  LinkPattern& operator=(const LinkPattern&) = delete;

  // As splitLinks, with this pattern.
  std::vector<TextPiece> split(const std::string& text) const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace ui
