// Whether markup texts parse, as a label's set_markup needs.
#pragma once

#include <pango/pango.h>

#include <string>

namespace fuzz {

inline bool markupParses(const std::string& markup) {
  GError* error = nullptr;
  const gboolean ok = pango_parse_markup(markup.data(), static_cast<int>(markup.size()), 0, nullptr,
                                         nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

// Well-formed markup for GtkLabel, which takes <a href> links out itself before Pango
// sees the rest.
inline bool labelMarkupWellFormed(const std::string& markup) {
  const std::string doc = "<markup>" + markup + "</markup>";
  GMarkupParser parser{};
  GMarkupParseContext* context =
      g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, nullptr, nullptr);
  const gboolean ok =
      g_markup_parse_context_parse(context, doc.data(), static_cast<gssize>(doc.size()), nullptr) &&
      g_markup_parse_context_end_parse(context, nullptr);
  g_markup_parse_context_free(context);
  return ok;
}

// Valid UTF-8; NUL characters count as characters (glib's check refuses them).
inline bool isUtf8(const std::string& text) {
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t nul = text.find('\0', from);
    if (nul == std::string::npos) nul = text.size();
    if (!g_utf8_validate(text.data() + from, static_cast<gssize>(nul - from), nullptr)) {
      return false;
    }
    from = nul + 1;
  }
  return true;
}

}  // namespace fuzz
