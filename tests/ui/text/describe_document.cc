#include "tests/ui/text/describe_document.h"

#include <cstdio>

namespace testsupport {

namespace {

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string flags(const ui::TextRun& r) {
  std::string f;
  auto add = [&f](const std::string& s) { f += (f.empty() ? "" : ",") + s; };
  if (r.style.weight && *r.style.weight >= 700) add("b");
  if (r.style.italic) add("i");
  if (r.style.strikethrough) add("s");
  if (r.style.underline) add("u");
  if (r.style.monospace) add("code");
  if (r.insideLink) add("link=" + r.link);
  return f.empty() ? "" : "{" + f + "}";
}

std::string paragraph(const ui::Paragraph& p) {
  std::string s = p.tag + "(" + (p.style.size ? num(*p.style.size) : "-");
  if (p.style.weight) s += "/" + std::to_string(*p.style.weight);
  return s + "): " + describeInlines(p.inlines);
}

}  // namespace

std::string describeInlines(const std::vector<ui::Inline>& inlines) {
  std::string out;
  for (const ui::Inline& in : inlines) {
    if (!out.empty()) out += " ";
    if (const auto* r = std::get_if<ui::TextRun>(&in)) {
      out += "\"" + r->text + "\"" + flags(*r);
    } else if (const auto* i = std::get_if<ui::ImageInline>(&in)) {
      out += "img(" + i->src + "," + i->alt + (i->insideLink ? ",in-link" : "") + ")";
    } else if (const auto* d = std::get_if<ui::DetailsInline>(&in)) {
      out += "details(" + d->title + "|" + d->body + ")";
    }
  }
  return out;
}

std::string describe(const ui::Blocks& blocks) {
  std::string out;
  for (const ui::Block& b : blocks) {
    if (!out.empty()) out += "\n";
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, ui::Paragraph>) {
            out += paragraph(v);
          } else if constexpr (std::is_same_v<T, ui::CodeBlock>) {
            out += "code[" + v.language + "]: " + v.code;
          } else if constexpr (std::is_same_v<T, ui::TableBlock>) {
            out += "table(head=" + std::to_string(v.headerRows) + ";";
            for (size_t i = 0; i < v.align.size(); ++i) {
              const char* a[] = {"n", "l", "c", "r"};
              out += (i ? "," : "") + std::string(a[static_cast<int>(v.align[i])]);
            }
            out += "):";
            for (size_t r = 0; r < v.rows.size(); ++r) {
              out += r ? " //" : "";
              for (size_t c = 0; c < v.rows[r].size(); ++c) {
                out += (c ? " | " : " ") + describeInlines(v.rows[r][c]);
              }
            }
          } else if constexpr (std::is_same_v<T, ui::RuleBlock>) {
            out += "hr";
          } else if constexpr (std::is_same_v<T, ui::QuoteBlock>) {
            out += "quote: [" + describe(v.children) + "]";
          } else if constexpr (std::is_same_v<T, ui::ListBlock>) {
            out += v.ordered ? "ol(" + std::to_string(v.start) + "):" : "ul:";
            for (const ui::Blocks& item : v.items) out += " [" + describe(item) + "]";
          } else if constexpr (std::is_same_v<T, ui::HtmlDetailsBlock>) {
            out += "details(" + describeInlines(v.summary) + "): [" + describe(v.children) + "]";
          } else if constexpr (std::is_same_v<T, ui::GroupBlock>) {
            out += "group: [" + describe(v.children) + "]";
          }
        },
        b.content);
  }
  return out;
}

std::string describe(const ui::RichDocument& doc) { return describe(doc.blocks); }

}  // namespace testsupport
