#include "ui/text/markdown_parse.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <mutex>

#include "ui/text/details_parse.h"

namespace ui {

namespace {

constexpr const char* kExtensions[] = {"table", "strikethrough", "autolink"};
// Emphasis, links and the like deeper than this keep the style reached there.
constexpr size_t kMaxInlineNesting = 32;

bool isLeafBlock(cmark_node* n) {
  switch (cmark_node_get_type(n)) {
    case CMARK_NODE_PARAGRAPH:
    case CMARK_NODE_HEADING:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_THEMATIC_BREAK:
    case CMARK_NODE_HTML_BLOCK:
      return true;
    default:
      return std::strcmp(cmark_node_get_type_string(n), "table") == 0;
  }
}

struct Scope {
  TextStyle style;
  std::string link;
  std::string linkTitle;
  bool insideLink = false;
};

class Builder {
 public:
  explicit Builder(const MarkdownConfig& config) : config_(config) {}

  Blocks blocks(cmark_node* parent) {
    Blocks out;
    if (depth_ >= kMaxBlockNesting) {
      flatBlocks(parent, out);
      return out;
    }
    ++depth_;
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      block(n, out);
    }
    --depth_;
    return out;
  }

 private:
  // The leaf blocks under `parent` in order, without their containers; cmark's iterator
  // walks without recursing, however deep the quotes go.
  void flatBlocks(cmark_node* parent, Blocks& out) {
    cmark_iter* iter = cmark_iter_new(parent);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      cmark_node* n = cmark_iter_get_node(iter);
      if (ev != CMARK_EVENT_ENTER || n == parent || !isLeafBlock(n)) continue;
      block(n, out);
      cmark_iter_reset(iter, n, CMARK_EVENT_EXIT);
    }
    cmark_iter_free(iter);
  }

  void block(cmark_node* n, Blocks& out) {
    const char* kind = cmark_node_get_type_string(n);
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_PARAGRAPH:
        out.push_back({paragraph("p", n)});
        return;
      case CMARK_NODE_HEADING: {
        const std::string tag = "h" + std::to_string(cmark_node_get_heading_level(n));
        out.push_back({paragraph(tag, n)});
        return;
      }
      case CMARK_NODE_CODE_BLOCK: {
        std::string code = literal(n);
        if (!code.empty() && code.back() == '\n') code.pop_back();
        out.push_back({CodeBlock{std::move(code), firstWord(cmark_node_get_fence_info(n))}});
        return;
      }
      case CMARK_NODE_THEMATIC_BREAK:
        out.push_back({RuleBlock{}});
        return;
      case CMARK_NODE_BLOCK_QUOTE:
        out.push_back({QuoteBlock{blocks(n)}});
        return;
      case CMARK_NODE_LIST: {
        ListBlock list;
        list.ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
        list.start = cmark_node_get_list_start(n);
        for (cmark_node* item = cmark_node_first_child(n); item; item = cmark_node_next(item)) {
          list.items.push_back(blocks(item));
        }
        out.push_back({std::move(list)});
        return;
      }
      case CMARK_NODE_HTML_BLOCK: {
        std::string html = literal(n);
        while (!html.empty() && html.back() == '\n') html.pop_back();
        Paragraph p = emptyParagraph("p");
        p.inlines = htmlTextNode(html, TextStyle{});
        out.push_back({std::move(p)});
        return;
      }
      default:
        break;
    }
    if (std::strcmp(kind, "table") == 0) {
      out.push_back({table(n)});
      return;
    }
    // Anything else: its children, so no text is lost.
    Blocks inner = blocks(n);
    out.insert(out.end(), std::make_move_iterator(inner.begin()),
               std::make_move_iterator(inner.end()));
  }

  Paragraph emptyParagraph(const std::string& tag) {
    Paragraph p;
    p.tag = tag;
    p.style = config_.get("p").style;
    if (tag != "p") p.style = p.style.merged(config_.get(tag).style);
    return p;
  }

  Paragraph paragraph(const std::string& tag, cmark_node* n) {
    Paragraph p = emptyParagraph(tag);
    inlines(n, Scope{}, p.inlines);
    flushText(p.inlines);
    return p;
  }

  TableBlock table(cmark_node* n) {
    TableBlock t;
    const uint16_t columns = cmark_gfm_extensions_get_table_columns(n);
    const uint8_t* align = cmark_gfm_extensions_get_table_alignments(n);
    for (uint16_t i = 0; i < columns; ++i) {
      const uint8_t a = align ? align[i] : 0;
      t.align.push_back(a == 'l'   ? CellAlign::left
                        : a == 'c' ? CellAlign::center
                        : a == 'r' ? CellAlign::right
                                   : CellAlign::none);
    }
    for (cmark_node* row = cmark_node_first_child(n); row; row = cmark_node_next(row)) {
      const bool header = cmark_gfm_extensions_get_table_row_is_header(row);
      std::vector<std::vector<Inline>> cells;
      for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
        std::vector<Inline> content;
        Scope scope;
        if (header) scope.style.weight = 700;
        inlines(cell, scope, content);
        flushText(content);
        cells.push_back(std::move(content));
      }
      if (header) ++t.headerRows;
      t.rows.push_back(std::move(cells));
    }
    return t;
  }

  void inlines(cmark_node* parent, const Scope& scope, std::vector<Inline>& out) {
    if (inlineDepth_ >= kMaxInlineNesting) {
      pendText(textBelow(parent), scope, out);
      return;
    }
    ++inlineDepth_;
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      inlineNode(n, scope, out);
    }
    --inlineDepth_;
  }

  void inlineNode(cmark_node* n, const Scope& scope, std::vector<Inline>& out) {
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_HTML_INLINE:
        // A text node's content as the renderer sees it: inline tags are text too.
        pendText(literal(n), scope, out);
        return;
      case CMARK_NODE_SOFTBREAK:
        pendText(" ", scope, out);
        return;
      case CMARK_NODE_LINEBREAK:
        pendText("\n", scope, out);
        return;
      default:
        break;
    }
    flushText(out);
    Scope inner = scope;
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_CODE: {
        TextRun run = runFor(literal(n), scope);
        run.style = run.style.merged(config_.get("code").style);
        out.push_back(std::move(run));
        return;
      }
      case CMARK_NODE_EMPH:
        inner.style.italic = true;
        break;
      case CMARK_NODE_STRONG:
        inner.style.weight = 700;
        break;
      case CMARK_NODE_LINK:
        inner.style = inner.style.merged(config_.get("a").style);
        inner.link = safe(cmark_node_get_url(n));
        inner.linkTitle = safe(cmark_node_get_title(n));
        inner.insideLink = true;
        break;
      case CMARK_NODE_IMAGE: {
        ImageInline image;
        image.src = safe(cmark_node_get_url(n));
        image.title = safe(cmark_node_get_title(n));
        image.alt = childText(n);
        image.insideLink = scope.insideLink;
        out.push_back(std::move(image));
        return;
      }
      default:
        if (std::strcmp(cmark_node_get_type_string(n), "strikethrough") == 0) {
          inner.style.strikethrough = true;
        }
        break;
    }
    inlines(n, inner, out);
    flushText(out);
  }

  void pendText(const std::string& text, const Scope& scope, std::vector<Inline>&) {
    pending_ += text;
    pendingScope_ = scope;
  }

  void flushText(std::vector<Inline>& out) {
    if (pending_.empty()) return;
    std::vector<Inline> spans = htmlTextNode(pending_, pendingScope_.style);
    for (Inline& span : spans) {
      if (auto* run = std::get_if<TextRun>(&span)) {
        run->link = pendingScope_.link;
        run->linkTitle = pendingScope_.linkTitle;
        run->insideLink = pendingScope_.insideLink;
      }
      out.push_back(std::move(span));
    }
    pending_.clear();
  }

  TextRun runFor(std::string text, const Scope& scope) {
    return TextRun{.text = std::move(text),
                   .style = scope.style,
                   .link = scope.link,
                   .linkTitle = scope.linkTitle,
                   .insideLink = scope.insideLink};
  }

  static std::string safe(const char* s) { return s ? s : ""; }
  static std::string literal(cmark_node* n) { return safe(cmark_node_get_literal(n)); }
  static std::string firstWord(const char* info) {
    std::string s = safe(info);
    const size_t end = s.find_first_of(" \t");
    return end == std::string::npos ? s : s.substr(0, end);
  }
  // The text nodes under `n`, walked without recursing.
  static std::string childText(cmark_node* n) {
    std::string out;
    cmark_iter* iter = cmark_iter_new(n);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      cmark_node* c = cmark_iter_get_node(iter);
      if (ev == CMARK_EVENT_ENTER && c != n && cmark_node_get_type(c) == CMARK_NODE_TEXT) {
        out += literal(c);
      }
    }
    cmark_iter_free(iter);
    return out;
  }
  // What a reader sees of deep inlines: text and code as written, breaks as spaces or lines.
  static std::string textBelow(cmark_node* n) {
    std::string out;
    cmark_iter* iter = cmark_iter_new(n);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      cmark_node* c = cmark_iter_get_node(iter);
      if (ev != CMARK_EVENT_ENTER || c == n) continue;
      switch (cmark_node_get_type(c)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
          out += literal(c);
          break;
        case CMARK_NODE_SOFTBREAK:
          out += ' ';
          break;
        case CMARK_NODE_LINEBREAK:
          out += '\n';
          break;
        default:
          break;
      }
    }
    cmark_iter_free(iter);
    return out;
  }

  const MarkdownConfig& config_;
  std::string pending_;
  Scope pendingScope_;
  size_t depth_ = 0;
  size_t inlineDepth_ = 0;
};

}  // namespace

RichDocument parseMarkdown(const std::string& markdown, const MarkdownConfig& config) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  for (const char* name : kExtensions) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, ext);
    }
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* root = cmark_parser_finish(parser);
  RichDocument doc;
  if (root) {
    doc.blocks = Builder(config).blocks(root);
    cmark_node_free(root);
  }
  cmark_parser_free(parser);
  return doc;
}

}  // namespace ui
