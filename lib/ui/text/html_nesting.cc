#include "ui/text/html_nesting.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace ui {

namespace {

constexpr std::string_view kVoidTags[] = {"area", "base",  "br",     "col",    "embed",
                                          "hr",   "img",   "input",  "keygen", "link",
                                          "meta", "param", "source", "track",  "wbr"};
// Elements whose content is text up to their end tag.
constexpr std::string_view kRawTextTags[] = {"script", "style",   "textarea", "title",    "xmp",
                                             "iframe", "noembed", "noframes", "plaintext"};
// A start tag of one of these closes an open one of its kind instead of nesting.
constexpr std::string_view kClosesItsKind[] = {"p", "li", "dt", "dd", "option", "tr", "td", "th"};

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

template <std::size_t N>
bool oneOf(const std::string& name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The lower-case tag name starting at `at`.
std::string tagName(std::string_view html, std::size_t at) {
  std::string name;
  for (; at < html.size() && html[at] != '>' && html[at] != '/' && !isTagSpace(html[at]); ++at) {
    name += lowerAscii(html[at]);
  }
  return name;
}

// One past the ">" that ends the tag whose name starts at `at`, read as the HTML tokenizer
// reads attributes (a quote opens a value only right after "="); npos when the text ends
// inside the tag, which the parser then drops with the rest of the text.
std::size_t tagEnd(std::string_view html, std::size_t at) {
  const std::size_t n = html.size();
  std::size_t i = at;
  while (i < n && !isTagSpace(html[i]) && html[i] != '/' && html[i] != '>') ++i;
  while (i < n) {
    const char c = html[i];
    if (c == '>') return i + 1;
    if (isTagSpace(c) || c == '/') {
      ++i;
      continue;
    }
    // An attribute name (its first character may be "="), then maybe a value.
    ++i;
    while (i < n && !isTagSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') {
      ++i;
    }
    while (i < n && isTagSpace(html[i])) ++i;
    if (i >= n || html[i] != '=') continue;
    ++i;
    while (i < n && isTagSpace(html[i])) ++i;
    if (i >= n) break;
    if (html[i] == '"' || html[i] == '\'') {
      const std::size_t close = html.find(html[i], i + 1);
      if (close == std::string_view::npos) break;
      i = close + 1;
    } else {
      while (i < n && !isTagSpace(html[i]) && html[i] != '>') ++i;
    }
  }
  return std::string_view::npos;
}

// One past the end of the comment starting at `at` ("<!--"), as the tokenizer ends it.
std::size_t commentEnd(std::string_view html, std::size_t at) {
  if (html.compare(at, 5, "<!-->") == 0) return at + 5;
  if (html.compare(at, 6, "<!--->") == 0) return at + 6;
  for (std::size_t i = html.find("--", at + 4); i != std::string_view::npos;
       i = html.find("--", i + 1)) {
    if (html.compare(i + 2, 1, ">") == 0) return i + 3;
    if (html.compare(i + 2, 2, "!>") == 0) return i + 4;
  }
  return html.size();
}

// Where the end tag "</name" of a raw text element starts, or the text's end.
std::size_t rawTextEnd(std::string_view html, std::size_t at, const std::string& name) {
  for (std::size_t i = html.find("</", at); i != std::string_view::npos;
       i = html.find("</", i + 2)) {
    if (tagName(html, i + 2) == name) return i;
  }
  return html.size();
}

}  // namespace

std::string flattenDeepTags(std::string_view html, std::size_t maxDepth) {
  std::string out;
  out.reserve(html.size());
  std::vector<std::string> open;
  std::unordered_map<std::string, std::size_t> dropped;
  std::size_t i = 0;
  while (i < html.size()) {
    const std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos || lt + 1 >= html.size()) break;
    out.append(html.substr(i, lt - i));
    i = lt;
    if (html.compare(lt, 4, "<!--") == 0) {
      const std::size_t end = commentEnd(html, lt);
      out.append(html.substr(lt, end - lt));
      i = end;
      continue;
    }
    const bool closing = html[lt + 1] == '/';
    const std::size_t nameAt = lt + (closing ? 2 : 1);
    if (nameAt >= html.size() || !isAsciiAlpha(html[nameAt])) {
      out += '<';
      i = lt + 1;
      continue;
    }
    const std::size_t end = tagEnd(html, nameAt);
    if (end == std::string_view::npos) break;  // an unfinished tag: the rest as it is
    const std::string name = tagName(html, nameAt);
    const std::string_view tag = html.substr(lt, end - lt);
    i = end;
    if (closing) {
      // The innermost element of the name is the dropped one, if any.
      if (auto it = dropped.find(name); it != dropped.end() && it->second > 0) {
        --it->second;
        continue;
      }
      if (!open.empty() && open.back() == name) open.pop_back();
      out.append(tag);
      continue;
    }
    const bool foreign = std::find(open.begin(), open.end(), "svg") != open.end() ||
                         std::find(open.begin(), open.end(), "math") != open.end();
    if (oneOf(name, kRawTextTags) && !foreign) {
      const std::size_t rawEnd = rawTextEnd(html, end, name);
      out.append(html.substr(lt, rawEnd - lt));
      i = rawEnd;
      continue;
    }
    // "<div/>" still opens a div in HTML: only void elements stay empty.
    if (oneOf(name, kVoidTags)) {
      out.append(tag);
      continue;
    }
    if (!open.empty() && open.back() == name && oneOf(name, kClosesItsKind)) {
      out.append(tag);
      continue;
    }
    if (open.size() >= maxDepth) {
      ++dropped[name];
      continue;
    }
    open.push_back(name);
    out.append(tag);
  }
  if (i < html.size()) out.append(html.substr(i));
  return out;
}

}  // namespace ui
