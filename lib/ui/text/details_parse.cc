#include "ui/text/details_parse.h"

#include <gumbo.h>

#include <string_view>

#include "ui/text/html_nesting.h"

namespace ui {

namespace {

// The pattern <[^>]*> (a "<" with a ">" somewhere after it).
bool containsTag(std::string_view text) {
  const size_t open = text.find('<');
  return open != std::string_view::npos && text.find('>', open) != std::string_view::npos;
}

// The pattern <details>(.*?)</details>, the dot matching line breaks too.
bool containsDetailsBlock(std::string_view text) {
  const size_t open = text.find("<details>");
  return open != std::string_view::npos && text.find("</details>", open) != std::string_view::npos;
}

void appendText(const GumboNode* node, std::string& out, const GumboNode* skip) {
  if (node == skip) return;
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
      out += node->v.text.text;
      break;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboVector& children = node->v.element.children;
      for (unsigned i = 0; i < children.length; ++i) {
        appendText(static_cast<const GumboNode*>(children.data[i]), out, skip);
      }
      break;
    }
    default:
      break;
  }
}

const GumboNode* firstDescendant(const GumboNode* node, GumboTag tag) {
  if (node->type != GUMBO_NODE_ELEMENT) return nullptr;
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type != GUMBO_NODE_ELEMENT) continue;
    if (child->v.element.tag == tag) return child;
    if (const GumboNode* found = firstDescendant(child, tag)) return found;
  }
  return nullptr;
}

const GumboNode* childElement(const GumboNode* node, GumboTag tag) {
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag) return child;
  }
  return nullptr;
}

std::string trimmed(const std::string& s) {
  constexpr const char* kSpace = " \t\r\n\f\v";
  const size_t a = s.find_first_not_of(kSpace);
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(kSpace);
  return s.substr(a, b - a + 1);
}

std::vector<Inline> literal(const std::string& text, const TextStyle& style) {
  return {TextRun{.text = text, .style = style}};
}

}  // namespace

std::vector<Inline> parseDetailsBlock(const std::string& text, const TextStyle& style) {
  if (!containsDetailsBlock(text)) return literal(text, style);
  const std::string html = flattenDeepTags(text, kMaxHtmlTagNesting);
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  if (!output) return literal(text, style);
  std::vector<Inline> result;
  const GumboNode* body = childElement(output->root, GUMBO_TAG_BODY);
  const GumboNode* details = body ? childElement(body, GUMBO_TAG_DETAILS) : nullptr;
  if (details) {
    const GumboNode* summary = firstDescendant(details, GUMBO_TAG_SUMMARY);
    DetailsInline node;
    if (summary) {
      appendText(summary, node.title, nullptr);
    } else {
      node.title = kDefaultDetailsTitle;
    }
    std::string content;
    appendText(details, content, summary);
    node.body = trimmed(content);
    result.push_back(std::move(node));
  } else {
    result = literal(text, style);
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return result;
}

std::vector<Inline> htmlTextNode(const std::string& text, const TextStyle& style) {
  if (!containsTag(text)) return literal(text, style);
  return parseDetailsBlock(text, style);
}

std::string plainText(const std::vector<Inline>& inlines) {
  std::string out;
  for (const Inline& in : inlines) {
    if (const auto* run = std::get_if<TextRun>(&in)) out += run->text;
    if (const auto* d = std::get_if<DetailsInline>(&in)) out += d->title;
  }
  return out;
}

}  // namespace ui
