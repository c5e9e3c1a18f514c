// The document model that the Markdown and HTML parsers produce and the rich-text
// widgets draw: blocks of styled runs and a few inline widgets. No GTK here, so parsing
// is tested and measured on its own.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/text/text_style.h"

namespace ui {

struct TextRun {
  std::string text{};
  TextStyle style{};
  std::string link{};  // address of the enclosing link; "" outside links
  std::string linkTitle{};
  bool insideLink = false;
  bool operator==(const TextRun&) const = default;
};

// An image of a Markdown document or an HTML img element.
struct ImageInline {
  std::string src{};
  std::string alt{};
  std::string title{};
  std::optional<double> width{};
  std::optional<double> height{};
  bool insideLink = false;
  bool operator==(const ImageInline&) const = default;
};

// A collapsible details section of a Markdown text node: title and plain body.
struct DetailsInline {
  std::string title{};
  std::string body{};
  bool operator==(const DetailsInline&) const = default;
};

using Inline = std::variant<TextRun, ImageInline, DetailsInline>;

struct Block;
using Blocks = std::vector<Block>;

// Quotes, lists, groups and details nest at most this deep; the parsers lay deeper ones out
// flat, so no message can exhaust the stack of the views or of the document's destructor.
inline constexpr size_t kMaxBlockNesting = 16;

struct Paragraph {
  std::string tag{};  // "p", "h1".."h6"
  TextStyle style{};  // the block's own style; runs inherit from it
  std::vector<Inline> inlines{};
};

struct CodeBlock {
  std::string code{};
  std::string language{};  // "" when the block names none
};

enum class CellAlign { none, left, center, right };

struct TableBlock {
  // rows[r][c] holds the inlines of one cell; the first `headerRows` rows are the head.
  std::vector<std::vector<std::vector<Inline>>> rows{};
  std::vector<CellAlign> align{};
  size_t headerRows = 0;
};

struct RuleBlock {};

struct QuoteBlock {
  Blocks children;
};

struct ListBlock {
  bool ordered = false;
  int start = 1;
  std::vector<Blocks> items;
};

// An HTML details element: summary inlines and content blocks, closed at first.
struct HtmlDetailsBlock {
  std::vector<Inline> summary{};
  Blocks children;
  bool open = false;
};

// A div or other container that only groups blocks.
struct GroupBlock {
  Blocks children;
};

struct Block {
  std::variant<Paragraph, CodeBlock, TableBlock, RuleBlock, QuoteBlock, ListBlock, HtmlDetailsBlock,
               GroupBlock>
      content;
};

struct RichDocument {
  Blocks blocks{};
};

// The plain text of inlines: runs as written, an image as nothing, details by title.
std::string plainText(const std::vector<Inline>& inlines);

}  // namespace ui
