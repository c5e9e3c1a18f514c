#include "ui/text/markup.h"

#include <glib.h>

#include <cstdio>

namespace ui {

TextStyle TextStyle::merged(const TextStyle& over) const {
  TextStyle r = *this;
  if (over.size) r.size = over.size;
  if (over.weight) r.weight = over.weight;
  if (over.lineHeight) r.lineHeight = over.lineHeight;
  if (over.color) r.color = over.color;
  if (over.background) r.background = over.background;
  r.italic = italic || over.italic;
  r.underline = underline || over.underline;
  r.strikethrough = strikethrough || over.strikethrough;
  r.monospace = monospace || over.monospace;
  return r;
}

namespace {

std::string hexColor(Argb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFFu);
  return buf;
}

std::string alphaPercent(Argb c) {
  return std::to_string(static_cast<int>(alphaOf(c) * 100.0 + 0.5)) + "%";
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

std::string spanAttributes(const TextStyle& s) {
  std::string a;
  if (s.monospace) a += " font_family=\"monospace\"";
  if (s.size) a += " font=\"" + number(*s.size) + "px\"";
  if (s.weight) a += " font_weight=\"" + std::to_string(*s.weight) + "\"";
  if (s.lineHeight) a += " line_height=\"" + number(*s.lineHeight) + "\"";
  if (s.color) {
    a += " foreground=\"" + hexColor(*s.color) + "\"";
    if (alphaOf(*s.color) < 1.0) a += " fgalpha=\"" + alphaPercent(*s.color) + "\"";
  }
  if (s.background) {
    a += " background=\"" + hexColor(*s.background) + "\"";
    a += " bgalpha=\"" + alphaPercent(*s.background) + "\"";
  }
  if (s.italic) a += " font_style=\"italic\"";
  if (s.underline) a += " underline=\"single\"";
  if (s.strikethrough) a += " strikethrough=\"true\"";
  return a;
}

}  // namespace

std::string escapeMarkup(const std::string& text) {
  gchar* e = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string r = e;
  g_free(e);
  return r;
}

std::string styledMarkup(const std::string& text, const TextStyle& style) {
  const std::string attrs = spanAttributes(style);
  if (attrs.empty()) return escapeMarkup(text);
  return "<span" + attrs + ">" + escapeMarkup(text) + "</span>";
}

std::string wrapMarkup(const std::string& inner, const TextStyle& style) {
  const std::string attrs = spanAttributes(style);
  if (attrs.empty()) return inner;
  return "<span" + attrs + ">" + inner + "</span>";
}

std::string linkMarkup(const std::string& text, const std::string& href, const TextStyle& style) {
  return "<a href=\"" + escapeMarkup(href) + "\">" + styledMarkup(text, style) + "</a>";
}

}  // namespace ui
