#include "core/text/utf8.h"

#include <glib.h>

#include <algorithm>

namespace core {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) - 1u < 0x7Fu; });
}

}  // namespace

bool isValidText(std::string_view text) {
  if (isAscii(text)) return true;  // the common case, NUL excluded
  // g_utf8_validate_len treats a NUL byte inside the length as invalid, as we do.
  return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

bool makeValidText(std::string& text) {
  if (isValidText(text)) return false;
  std::string mended;
  mended.reserve(text.size() + 8);
  std::string_view rest(text);
  while (!rest.empty()) {
    const char* end = nullptr;
    g_utf8_validate_len(rest.data(), rest.size(), &end);
    const auto good = static_cast<std::size_t>(end - rest.data());
    mended.append(rest.substr(0, good));
    if (good == rest.size()) break;
    // One replacement per offending byte, as g_utf8_make_valid does.
    mended.append(kReplacement);
    rest.remove_prefix(good + 1);
  }
  text = std::move(mended);
  return true;
}

std::string validText(std::string_view text) {
  std::string copy(text);
  makeValidText(copy);
  return copy;
}

std::string fileDisplayName(const std::string& path) {
  gchar* shown = g_filename_display_basename(path.c_str());
  std::string name = validText(shown);
  g_free(shown);
  return name;
}

}  // namespace core
