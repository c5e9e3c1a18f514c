#include "ui/text/markdown_config.h"

namespace ui {

namespace {

constexpr double kBlockMargin = 8;
constexpr Argb kLightCodeFill = 0xFFEFF1F3;
constexpr Argb kDarkCodeFill = 0xFF555555;
constexpr Argb kQuoteBar = 0xFFD0D7DE;
constexpr Argb kLightQuoteText = 0xFF57606A;
constexpr Argb kLightRule = 0xFFD7DDE3;
constexpr Argb kDarkRule = 0xFFFFFFFF;
constexpr Argb kLightInlineCode = 0xCCEFF1F3;
constexpr Argb kDarkInlineCode = 0xCC555555;
constexpr Argb kLightText = 0xFF000000;
constexpr Argb kDarkText = 0xFFFFFFFF;
constexpr int kBold = 700;

TagConfig heading(const char* tag, double size, double lineHeight) {
  return {.tag = tag, .style = {.size = size, .weight = kBold, .lineHeight = lineHeight}};
}

}  // namespace

const TagConfig& MarkdownConfig::get(const std::string& tag) const {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->tag == tag) return *it;
  }
  static thread_local TagConfig none;
  none = TagConfig{.tag = tag};
  return none;
}

MarkdownConfig rendererDefaults(bool dark) {
  MarkdownConfig c;
  c.dark = dark;
  c.textColor = dark ? kDarkText : kLightText;
  c.blockMargin = kBlockMargin;
  c.entries = {
      {.tag = "p", .style = {.size = 16, .lineHeight = 1.5}},
      heading("h1", 32, 1.25),
      heading("h2", 24, 1.25),
      heading("h3", 20, 1.25),
      heading("h4", 16, 1.25),
      heading("h5", 16, 1.25),
      heading("h6", 16, 1.25),
      {.tag = "a", .style = {.color = 0xFF0969DA}},
      {.tag = "hr", .bar = dark ? kDarkRule : kLightRule, .barWidth = dark ? 2.0 : 1.0},
      {.tag = "blockquote",
       .style = {.color = dark ? kQuoteBar : kLightQuoteText},
       .padLeft = 16,
       .padTop = 2,
       .padBottom = 2,
       .marginTop = 8,
       .marginBottom = 8,
       .bar = kQuoteBar,
       .barWidth = 4},
      {.tag = "code",
       .style = {.background = dark ? kDarkInlineCode : kLightInlineCode, .monospace = true}},
      {.tag = "pre",
       .style = {.size = 14, .monospace = true},
       .fill = dark ? 0xFF1F2428 : 0xFFF6F8FA,
       .padLeft = 16,
       .padTop = 16,
       .padRight = 16,
       .padBottom = 16,
       .radius = 4,
       .theme = dark ? CodeTheme::atomOneDark : CodeTheme::atomOneLight},
      {.tag = "table", .cellPadH = 6, .cellPadV = 6},
  };
  return c;
}

MarkdownConfig appMarkdownConfig(bool dark) {
  MarkdownConfig c = rendererDefaults(dark);
  const std::vector<TagConfig> app = {
      {.tag = "p", .style = {.size = 14, .lineHeight = 1.7143}},
      heading("h1", 22, 1.7273),
      heading("h2", 20, 1.3),
      heading("h3", 18, 1.3333),
      heading("h4", 16, 1.25),
      heading("h5", 16, 1.25),
      heading("h6", 16, 1.25),
      {.tag = "a", .style = {.underline = true}},
      {.tag = "table", .cellPadH = 8, .cellPadV = 4},
      {.tag = "pre",
       .style = {.size = 16, .monospace = true},
       .fill = dark ? kDarkCodeFill : kLightCodeFill,
       .padLeft = 16,
       .padTop = 16,
       .padRight = 16,
       .padBottom = 16,
       .radius = 8,
       .marginTop = 8,
       .marginBottom = 8,
       .theme = CodeTheme::a11yLight,
       .defaultLanguage = "dart"},
  };
  c.entries.insert(c.entries.end(), app.begin(), app.end());
  return c;
}

MarkdownConfig simpleMarkdownConfig(bool dark) {
  MarkdownConfig c = rendererDefaults(dark);
  c.entries.push_back({.tag = "pre",
                       .style = {.size = 14, .monospace = true},
                       .padLeft = 8,
                       .padTop = 8,
                       .padRight = 8,
                       .padBottom = 8,
                       .theme = dark ? CodeTheme::atomOneDark : CodeTheme::atomOneLight,
                       .defaultLanguage = "c"});
  return c;
}

}  // namespace ui
