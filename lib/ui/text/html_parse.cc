/*
 * Turns HTML text into a RichDocument of blocks and inline runs. parseHtml refuses an over-long
 * text, flattens deep tags, lets gumbo build a tree and walks it with a Builder. In that walk
 * node() takes one gumbo node: text and images join the running list of inlines, style elements
 * change a copied Scope, and block() ends the running paragraph and adds a block. Two counters in
 * Builder bound the walk and the nesting of the result, so each increase must be undone on the way
 * out. The gumbo tree lives only inside parseHtml.
 */
#include "ui/text/html_parse.h"

#include <gdk/gdk.h>
#include <gumbo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/text/html_nesting.h"

namespace ui {

namespace {

constexpr double kBaseSize = 14;
constexpr int kBold = 700;
// A second bound, on the recursion of children(); parseHtml has already cut the text to
// kMaxHtmlTagNesting levels before the walk starts.
constexpr size_t kMaxNesting = 200;
// Attribute numbers come from other users' messages: a list number or an image side beyond
// these is ignored, so the view never overflows an int or scales a picture to gigabytes.
constexpr double kMaxListStart = 1e9;
constexpr double kMaxImageSide = 4096;
// Written in lower case, because isSafeLinkAddress lowers the scheme before it compares.
constexpr const char* kSafeSchemes[] = {"http", "https", "ftp", "mailto", "tel", "liqiao"};

// What an element inherits from those around it. node() changes a copy for each element, so the
// weight set by a b element ends with it and its siblings keep the old style.
struct Scope {
  TextStyle style;
  std::string link;
  std::string linkTitle;
  bool insideLink = false;
  bool pre = false;
};

// A missing attribute and an empty one both give "". Code that must tell them apart has to ask
// gumbo directly, as the details element does for "open".
std::string attr(const GumboNode* n, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, name);
  return a ? a->value : "";
}

// Only ASCII letters change and the length stays the same, whatever the locale. styleColor relies
// on this when it uses offsets found in the lowered text on the original.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return s;
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n\f");
  // Text of nothing but white space ends here; past this point the search for the last character
  // cannot fail.
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n\f") - a + 1);
}

// Accepts what gdk_rgba_parse does, such as "red" or "rgba(255,0,0,0.5)". Channels from 0 to 1 are
// rounded to bytes with alpha on top: 0.5 * 255 + 0.5 is 128, so the second example gives
// 0x80FF0000. Empty or unknown text gives no colour.
std::optional<Argb> parseColor(const std::string& text) {
  GdkRGBA rgba;
  if (text.empty() || !gdk_rgba_parse(&rgba, text.c_str())) return std::nullopt;
  auto ch = [](double v) { return static_cast<Argb>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
  return (ch(rgba.alpha) << 24) | (ch(rgba.red) << 16) | (ch(rgba.green) << 8) | ch(rgba.blue);
}

// The colour of a style attribute ("color: red; font-weight: bold").
std::optional<Argb> styleColor(const std::string& style) {
  const std::string s = lower(style);
  size_t at = 0;
  while ((at = s.find("color", at)) != std::string::npos) {
    // The match must start a property name. In "background-color: red; color: blue" the first
    // "color" follows a '-' and is passed over; the second follows a space and gives "blue".
    const bool own = at == 0 || s[at - 1] == ';' || s[at - 1] == ' ' || s[at - 1] == '\t';
    const size_t colon = s.find(':', at);
    // Moved past the word before the test below, so that its "continue" resumes the search further
    // on and the loop ends. The text from here to the colon must be blank, which rules out
    // "color-scheme: dark".
    at += 5;
    if (!own || colon == std::string::npos || trim(s.substr(at, colon - at)) != "") continue;
    const size_t end = s.find(';', colon);
    // The first color property decides: if its value cannot be parsed, later ones are not tried.
    // Without a closing ';' the value runs to the end of the text.
    return parseColor(
        trim(style.substr(colon + 1, end == std::string::npos ? end : end - colon - 1)));
  }
  return std::nullopt;
}

// A positive, finite number, bare or followed by exactly "px": "120" and "120px" give 120, while
// "50%", "0", "-3" and "abc" give nothing. g_ascii_strtod reads '.' as the decimal point in every
// locale.
std::optional<double> decimal(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = g_ascii_strtod(s.c_str(), &end);
  if (end == s.c_str() || (*end && std::strcmp(end, "px") != 0) || !std::isfinite(v) || v <= 0) {
    return std::nullopt;
  }
  return v;
}

// Drops a value over the limit instead of clamping it: with a maximum of 4096, a width of 5000
// gives none and the image is laid out as if the attribute were missing.
std::optional<double> atMost(std::optional<double> v, double max) {
  if (v && *v > max) return std::nullopt;
  return v;
}

// Elements left out together with everything inside them. An unknown tag is not in this list, so
// node() still walks into it and shows its text.
bool skipped(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_META:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_BASE:
      return true;
    default:
      return false;
  }
}

// Walks one gumbo tree. It keeps a reference to the config, which must outlive it, and the two
// depth counters that its recursive methods share.
class Builder {
 public:
  explicit Builder(const MarkdownConfig& config) : config_(config) {}

  Blocks blocksOf(const GumboNode* n, const Scope& scope) {
    Blocks out;
    std::vector<Inline> inlines;
    children(n, scope, out, inlines);
    // Inlines after the last block have no following block to end them, so they become the final
    // paragraph here.
    flush(out, inlines, "p", scope);
    return out;
  }

  std::vector<Inline> inlinesOf(const GumboNode* n, const Scope& scope) {
    Blocks ignored;
    std::vector<Inline> inlines;
    children(n, scope, ignored, inlines);
    // A table cell goes into the document without passing through flush(), so its edges are
    // trimmed here.
    trimEdges(inlines);
    return inlines;
  }

 private:
  void children(const GumboNode* n, const Scope& scope, Blocks& out, std::vector<Inline>& inl) {
    // Content below the limit is left out. The counter is lowered on this early return too, or the
    // siblings that follow would start one level too deep.
    if (++depth_ > kMaxNesting) {
      --depth_;
      return;
    }
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) {
      node(static_cast<const GumboNode*>(kids.data[i]), scope, out, inl);
    }
    --depth_;
  }

  void text(const std::string& raw, const Scope& scope, std::vector<Inline>& inl) {
    std::string t;
    if (scope.pre) {
      t = raw;
    } else {
      // White space collapses as a browser does it.
      bool space = !inl.empty() && endsWithSpace(inl);
      // A paragraph starts as if a space came before it, which drops leading white space. After a
      // run "a" the text "  b  c" becomes " b c"; after a run "a " it becomes "b c".
      if (inl.empty()) space = true;
      for (char c : raw) {
        const bool ws = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
        if (ws) {
          if (!space) t += ' ';
          space = true;
        } else {
          t += c;
          space = false;
        }
      }
    }
    if (t.empty()) return;
    inl.push_back(TextRun{.text = std::move(t),
                          .style = scope.style,
                          .link = scope.link,
                          .linkTitle = scope.linkTitle,
                          .insideLink = scope.insideLink});
  }

  // Whether a following space would be redundant. The "\n" of a br counts as one, so the indent
  // after a line break disappears; an image does not, so a space after it is kept.
  static bool endsWithSpace(const std::vector<Inline>& inl) {
    for (auto it = inl.rbegin(); it != inl.rend(); ++it) {
      if (const auto* r = std::get_if<TextRun>(&*it)) {
        return !r->text.empty() && (r->text.back() == ' ' || r->text.back() == '\n');
      }
      return false;
    }
    return true;
  }

  // Removes spaces at both ends, and whole runs that consist only of them. An image or a "\n" run
  // stops the trimming. A list of nothing but spaces becomes empty, so the white space between two
  // block tags makes no paragraph.
  static void trimEdges(std::vector<Inline>& inl) {
    while (!inl.empty()) {
      auto* r = std::get_if<TextRun>(&inl.back());
      if (!r) break;
      while (!r->text.empty() && r->text.back() == ' ') r->text.pop_back();
      if (!r->text.empty()) break;
      inl.pop_back();
    }
    while (!inl.empty()) {
      auto* r = std::get_if<TextRun>(&inl.front());
      if (!r) break;
      const size_t a = r->text.find_first_not_of(' ');
      if (a != std::string::npos) {
        r->text.erase(0, a);
        break;
      }
      inl.erase(inl.begin());
    }
  }

  void flush(Blocks& out, std::vector<Inline>& inl, const std::string& tag, const Scope&) {
    trimEdges(inl);
    if (inl.empty()) return;
    Paragraph p;
    p.tag = tag;
    p.style = config_.get("p").style;
    // Other tags start from the p style and merge their own over it, so a heading entry needs to
    // hold only what differs.
    if (tag != "p") p.style = p.style.merged(config_.get(tag).style);
    p.inlines = std::move(inl);
    // The caller goes on filling this same vector, and a moved-from vector is not guaranteed to be
    // empty.
    inl.clear();
    out.push_back({std::move(p)});
  }

  void node(const GumboNode* n, const Scope& scope, Blocks& out, std::vector<Inline>& inl) {
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
        n->type == GUMBO_NODE_CDATA) {
      text(n->v.text.text, scope, inl);
      return;
    }
    if (n->type != GUMBO_NODE_ELEMENT) return;
    const GumboTag tag = n->v.element.tag;
    if (skipped(tag)) return;
    Scope inner = scope;
    switch (tag) {
      case GUMBO_TAG_BR:
        // A line break is a text run of its own in the same paragraph, not a new block. It carries
        // the style but no link.
        inl.push_back(TextRun{.text = "\n", .style = scope.style});
        return;
      case GUMBO_TAG_B:
      case GUMBO_TAG_STRONG:
        inner.style.weight = kBold;
        break;
      case GUMBO_TAG_I:
      case GUMBO_TAG_EM:
        inner.style.italic = true;
        break;
      case GUMBO_TAG_U:
      case GUMBO_TAG_INS:
        inner.style.underline = true;
        break;
      case GUMBO_TAG_S:
      case GUMBO_TAG_STRIKE:
      case GUMBO_TAG_DEL:
        inner.style.strikethrough = true;
        break;
      case GUMBO_TAG_CODE:
        inner.style = inner.style.merged(config_.get("code").style);
        break;
      case GUMBO_TAG_SPAN:
      case GUMBO_TAG_FONT:
        if (auto c = styleColor(attr(n, "style"))) inner.style.color = c;
        if (tag == GUMBO_TAG_FONT) {
          if (auto c = parseColor(attr(n, "color"))) inner.style.color = c;
        }
        break;
      case GUMBO_TAG_A: {
        const std::string href = trim(attr(n, "href"));
        // With a refused address the element adds no link and no link style, but its content is
        // still walked and shown.
        if (isSafeLinkAddress(href)) {
          inner.style = inner.style.merged(config_.get("a").style);
          inner.link = href;
          inner.linkTitle = attr(n, "title");
          inner.insideLink = true;
        }
        break;
      }
      case GUMBO_TAG_IMG: {
        ImageInline img;
        img.src = trim(attr(n, "src"));
        img.alt = attr(n, "alt");
        img.title = attr(n, "title");
        img.width = atMost(decimal(attr(n, "width")), kMaxImageSide);
        img.height = atMost(decimal(attr(n, "height")), kMaxImageSide);
        img.insideLink = scope.insideLink;
        inl.push_back(std::move(img));
        return;
      }
      default:
        break;
    }
    // Comes after the tag's own styling, so a colour in the style attribute beats the link colour
    // of the config, and on a font element also the color attribute. A span had its style read
    // above.
    if (auto c = styleColor(attr(n, "style")); c && tag != GUMBO_TAG_SPAN) inner.style.color = c;
    if (!block(n, tag, inner, out, inl)) children(n, inner, out, inl);
  }

  // Block elements end the running paragraph. Returns false for inline elements.
  bool block(const GumboNode* n, GumboTag tag, const Scope& scope, Blocks& out,
             std::vector<Inline>& inl) {
    switch (tag) {
      case GUMBO_TAG_P:
      case GUMBO_TAG_DIV:
      case GUMBO_TAG_SECTION:
      case GUMBO_TAG_ARTICLE:
      case GUMBO_TAG_HEADER:
      case GUMBO_TAG_FOOTER:
      case GUMBO_TAG_MAIN:
      case GUMBO_TAG_NAV:
      case GUMBO_TAG_ASIDE:
      case GUMBO_TAG_FIGURE:
      case GUMBO_TAG_CENTER:
      case GUMBO_TAG_BODY:
      case GUMBO_TAG_HTML: {
        // Each block element first turns the waiting inlines into a paragraph, which keeps the
        // order: "a<div>b</div>c" gives a paragraph, a group and, at the next flush, another
        // paragraph.
        flush(out, inl, "p", scope);
        // A p never makes a group: its content goes straight into the surrounding blocks.
        if (tag == GUMBO_TAG_P || flat()) {
          append(out, blocksOf(n, scope));
          return true;
        }
        Blocks inner = nested(n, scope);
        if (!inner.empty()) out.push_back({GroupBlock{std::move(inner)}});
        return true;
      }
      case GUMBO_TAG_H1:
      case GUMBO_TAG_H2:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_H4:
      case GUMBO_TAG_H5:
      case GUMBO_TAG_H6: {
        flush(out, inl, "p", scope);
        // Relies on the six heading tags being consecutive in gumbo's enum: for h3 the difference
        // is 2, so the name is "h3".
        const std::string name = "h" + std::to_string(1 + (tag - GUMBO_TAG_H1));
        std::vector<Inline> content = inlinesOf(n, scope);
        flush(out, content, name, scope);
        return true;
      }
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL: {
        flush(out, inl, "p", scope);
        ListBlock list;
        list.ordered = tag == GUMBO_TAG_OL;
        if (auto start = atMost(decimal(attr(n, "start")), kMaxListStart)) {
          // The limit of 1e9 was applied first, so the cast fits an int. A fraction is cut off:
          // "3.7" starts the list at 3.
          list.start = static_cast<int>(*start);
        }
        const GumboVector& kids = n->v.element.children;
        for (unsigned i = 0; i < kids.length; ++i) {
          const auto* k = static_cast<const GumboNode*>(kids.data[i]);
          // Text between the items, mostly line breaks in the source, is passed over. Any other
          // element child becomes an item, whether or not it is an li.
          if (k->type != GUMBO_NODE_ELEMENT || skipped(k->v.element.tag)) continue;
          if (flat()) {
            append(out, blocksOf(k, scope));
          } else {
            list.items.push_back(nested(k, scope));
          }
        }
        if (!flat()) out.push_back({std::move(list)});
        return true;
      }
      case GUMBO_TAG_BLOCKQUOTE: {
        flush(out, inl, "p", scope);
        if (flat()) {
          append(out, blocksOf(n, scope));
        } else {
          out.push_back({QuoteBlock{nested(n, scope)}});
        }
        return true;
      }
      case GUMBO_TAG_PRE: {
        flush(out, inl, "p", scope);
        CodeBlock code;
        const GumboNode* inner = firstElement(n, GUMBO_TAG_CODE);
        const std::string cls = inner ? attr(inner, "class") : "";
        // Only a class attribute that begins with the prefix counts: "language-cpp" gives "cpp",
        // while "hl language-cpp" gives no language.
        if (cls.rfind("language-", 0) == 0) code.language = cls.substr(std::strlen("language-"));
        code.code = textOf(n);
        // One leading line break is removed, so a blank first line can still be shown by writing
        // two; at the end all of them go.
        if (!code.code.empty() && code.code.front() == '\n') code.code.erase(0, 1);
        while (!code.code.empty() && code.code.back() == '\n') code.code.pop_back();
        out.push_back({std::move(code)});
        return true;
      }
      case GUMBO_TAG_HR:
        flush(out, inl, "p", scope);
        out.push_back({RuleBlock{}});
        return true;
      case GUMBO_TAG_TABLE: {
        flush(out, inl, "p", scope);
        out.push_back({table(n, scope)});
        return true;
      }
      case GUMBO_TAG_DETAILS: {
        flush(out, inl, "p", scope);
        HtmlDetailsBlock d;
        // Asked from gumbo directly: a bare "open" has an empty value, which attr() could not tell
        // from a missing attribute.
        d.open = gumbo_get_attribute(&n->v.element.attributes, "open") != nullptr;
        const GumboNode* summary = firstElement(n, GUMBO_TAG_SUMMARY);
        if (summary) d.summary = inlinesOf(summary, scope);
        const bool inPlace = flat();
        // A flattened details element has no header to hold its summary, so the summary becomes an
        // ordinary paragraph ahead of the content.
        if (inPlace) flush(out, d.summary, "p", scope);
        Blocks content;
        std::vector<Inline> running;
        // The loop below does what nested() does for other containers, except that it can leave
        // out the summary, which has been read already.
        ++blockDepth_;
        const GumboVector& kids = n->v.element.children;
        for (unsigned i = 0; i < kids.length; ++i) {
          const auto* k = static_cast<const GumboNode*>(kids.data[i]);
          if (k == summary) continue;
          node(k, scope, content, running);
        }
        --blockDepth_;
        flush(content, running, "p", scope);
        if (inPlace) {
          append(out, std::move(content));
        } else {
          d.children = std::move(content);
          out.push_back({std::move(d)});
        }
        return true;
      }
      default:
        return false;
    }
  }

  TableBlock table(const GumboNode* n, const Scope& scope) {
    TableBlock t;
    collectRows(n, scope, t, false);
    size_t columns = 0;
    for (const auto& row : t.rows) columns = std::max(columns, row.size());
    // Rows may differ in length, so the widest one sets the column count: rows of 2 and 3 cells
    // give 3 entries. No alignment is read from the HTML.
    t.align.assign(columns, CellAlign::none);
    return t;
  }

  // Adds the rows in document order, going into thead, tbody and tfoot. `head` is true for the
  // rows of a thead, which count as header rows even when their cells are td.
  void collectRows(const GumboNode* n, const Scope& scope, TableBlock& t, bool head) {
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) {
      const auto* k = static_cast<const GumboNode*>(kids.data[i]);
      if (k->type != GUMBO_NODE_ELEMENT) continue;
      const GumboTag tag = k->v.element.tag;
      if (tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT) {
        collectRows(k, scope, t, tag == GUMBO_TAG_THEAD);
      } else if (tag == GUMBO_TAG_TR) {
        std::vector<std::vector<Inline>> cells;
        bool allHeads = true;
        const GumboVector& tds = k->v.element.children;
        for (unsigned j = 0; j < tds.length; ++j) {
          const auto* td = static_cast<const GumboNode*>(tds.data[j]);
          if (td->type != GUMBO_NODE_ELEMENT) continue;
          const bool th = td->v.element.tag == GUMBO_TAG_TH;
          if (!th && td->v.element.tag != GUMBO_TAG_TD) continue;
          allHeads = allHeads && th;
          Scope cell = scope;
          if (th) cell.style.weight = kBold;
          cells.push_back(inlinesOf(td, cell));
        }
        // headerRows is a count from the top, so it grows only while every earlier row was a
        // header too. For rows of th, td and th cells it stays 1 and the last row is an ordinary
        // one.
        if ((head || (allHeads && !cells.empty())) && t.headerRows == t.rows.size()) {
          ++t.headerRows;
        }
        t.rows.push_back(std::move(cells));
      }
    }
  }

  // Looks at direct children only: a code or summary element inside another element is not found.
  static const GumboNode* firstElement(const GumboNode* n, GumboTag tag) {
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) {
      const auto* k = static_cast<const GumboNode*>(kids.data[i]);
      if (k->type == GUMBO_NODE_ELEMENT && k->v.element.tag == tag) return k;
    }
    return nullptr;
  }

  // The raw text of a subtree with white space kept, as a code block needs it; inline styles
  // inside a pre are lost.
  static std::string textOf(const GumboNode* n) {
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
        n->type == GUMBO_NODE_CDATA) {
      return n->v.text.text;
    }
    if (n->type != GUMBO_NODE_ELEMENT) return "";
    if (n->v.element.tag == GUMBO_TAG_BR) return "\n";
    std::string out;
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i)
      out += textOf(static_cast<const GumboNode*>(kids.data[i]));
    return out;
  }

  // The blocks of a container's content, one level deeper.
  Blocks nested(const GumboNode* n, const Scope& scope) {
    // Raised only around the content, so flat() gives the same answer before and after the call.
    ++blockDepth_;
    Blocks inner = blocksOf(n, scope);
    --blockDepth_;
    return inner;
  }

  // Containers this deep are laid out flat: their content joins the blocks around them.
  bool flat() const { return blockDepth_ >= kMaxBlockNesting; }

  static void append(Blocks& out, Blocks inner) {
    out.insert(out.end(), std::make_move_iterator(inner.begin()),
               std::make_move_iterator(inner.end()));
  }

  const MarkdownConfig& config_;
  size_t depth_ = 0;
  size_t blockDepth_ = 0;
};

}  // namespace

bool isSafeLinkAddress(const std::string& href) {
  const size_t colon = href.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string scheme = lower(href.substr(0, colon));
  for (const char* s : kSafeSchemes) {
    if (scheme == s) return true;
  }
  return false;
}

MarkdownConfig htmlConfig(bool dark) {
  MarkdownConfig c = rendererDefaults(dark);
  auto heading = [](const char* tag, double em) {
    // Sizes are multiples of the base: h1 is 14 * 2.0 = 28, h3 is 14 * 1.17 = 16.38 and h6 is
    // 9.38, smaller than body text.
    return TagConfig{.tag = tag, .style = {.size = kBaseSize * em, .weight = kBold}};
  };
  const std::vector<TagConfig> html = {
      {.tag = "p", .style = {.size = kBaseSize}},
      heading("h1", 2.0),
      heading("h2", 1.5),
      heading("h3", 1.17),
      heading("h4", 1.0),
      heading("h5", 0.83),
      heading("h6", 0.67),
      {.tag = "a", .style = {.color = 0xFF1565C0, .underline = true}},
  };
  c.entries.insert(c.entries.end(), html.begin(), html.end());
  c.textColor = dark ? 0xFFFFFFFF : 0xFF000000;
  return c;
}

HtmlParseResult parseHtml(const std::string& html, const MarkdownConfig& config) {
  HtmlParseResult result;
  if (html.size() > kMaxHtmlTextBytes) {
    result.error = "the HTML text is longer than " + std::to_string(kMaxHtmlTextBytes) + " bytes";
    return result;
  }
  // A named local because gumbo's tree keeps pointers into the text it parsed, so the text must
  // live until the tree is destroyed.
  const std::string bounded = flattenDeepTags(html, kMaxHtmlTagNesting);
  GumboOutput* output =
      gumbo_parse_with_options(&kGumboDefaultOptions, bounded.data(), bounded.size());
  if (!output) {
    result.error = "the HTML parser gave no document";
    return result;
  }
  Scope scope;
  result.document.blocks = Builder(config).blocksOf(output->root, scope);
  // The html and body wrappers are groups of one; unwrap them.
  while (result.document.blocks.size() == 1 &&
         std::holds_alternative<GroupBlock>(result.document.blocks[0].content)) {
    // Taken out into a local first: assigning straight from a child of the vector being replaced
    // would destroy the source. A lone div is unwrapped as well, so "<div>hi</div>" ends as a
    // single paragraph after two rounds, one for body and one for the div.
    Blocks inner = std::move(std::get<GroupBlock>(result.document.blocks[0].content).children);
    result.document.blocks = std::move(inner);
  }
  // The tree can go now, as the blocks hold std::string copies of its text and attributes.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  result.ok = true;
  return result;
}

}  // namespace ui
