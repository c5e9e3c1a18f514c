/*
 * Turns a file name into a short badge label and that label into a colour; the two are meant to be
 * chained, because the colour table matches only upper-case labels of at most four characters.
 */
#include "features/chat/views/file_type.h"

#include <glib.h>

#include <map>

namespace chat {

namespace {

constexpr std::size_t kFileLabelChars = 4;

std::string fileLabelUpper(const std::string& text) {
  // The result is newly allocated and must be freed here.
  gchar* u = g_utf8_strup(text.c_str(), -1);
  std::string out = u ? u : "";
  g_free(u);
  return out;
}

std::string fileLabelFirstChars(const std::string& text, std::size_t n) {
  // Counts characters, not bytes, so a multi-byte character is not split. The length check also
  // keeps the offset below from running past the end.
  if (static_cast<std::size_t>(g_utf8_strlen(text.c_str(), -1)) <= n) return text;
  const char* end = g_utf8_offset_to_pointer(text.c_str(), static_cast<glong>(n));
  return std::string(text.c_str(), end);
}

}  // namespace

std::string fileTypeLabel(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  if (fileName.empty() || dot == std::string::npos || dot + 1 == fileName.size()) return "FILE";
  // The cut comes after the upper-casing, which can lengthen a text ("ß" becomes "SS").
  // "report.final.docx" gives "DOCX" and "a.torrent" gives "TORR".
  return fileLabelFirstChars(fileLabelUpper(fileName.substr(dot + 1)), kFileLabelChars);
}

ui::Argb fileTypeColor(const std::string& label) {
  static const std::map<std::string, ui::Argb> colors = {
      {"PDF", 0xFFE53935},  {"DOC", 0xFF1E88E5},  {"DOCX", 0xFF1E88E5}, {"XLS", 0xFF43A047},
      {"XLSX", 0xFF43A047}, {"CSV", 0xFF43A047},  {"PPT", 0xFFFB8C00},  {"PPTX", 0xFFFB8C00},
      {"ZIP", 0xFF8D6E63},  {"RAR", 0xFF8D6E63},  {"7Z", 0xFF8D6E63},   {"TAR", 0xFF8D6E63},
      {"GZ", 0xFF8D6E63},   {"MP3", 0xFF8E24AA},  {"WAV", 0xFF8E24AA},  {"FLAC", 0xFF8E24AA},
      {"AAC", 0xFF8E24AA},  {"M4A", 0xFF8E24AA},  {"MP4", 0xFFD81B60},  {"MOV", 0xFFD81B60},
      {"AVI", 0xFFD81B60},  {"MKV", 0xFFD81B60},  {"PNG", 0xFF00ACC1},  {"JPG", 0xFF00ACC1},
      {"JPEG", 0xFF00ACC1}, {"GIF", 0xFF00ACC1},  {"WEBP", 0xFF00ACC1}, {"BMP", 0xFF00ACC1},
      {"TXT", 0xFF546E7A},  {"MD", 0xFF546E7A},   {"LOG", 0xFF546E7A},  {"EXE", 0xFF6D4C41},
      {"APK", 0xFF6D4C41},  {"DMG", 0xFF6D4C41},
  };
  // The lookup is exact. The accent is read at each call, so it follows the current palette.
  const auto it = colors.find(label);
  return it == colors.end() ? ui::palette().accent : it->second;
}

}  // namespace chat
