#include "ui/text/code_highlight.h"

#include <glib/gstdio.h>
#include <gtksourceview/gtksource.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "core/log/log.h"
#include "ui/text/markup.h"

namespace ui {

namespace {

// Colours of the highlight.js themes (styles/a11y-light.css, atom-one-light.css and
// atom-one-dark.css), keyed by the GtkSourceView styles their token classes stand for.
struct ThemeColors {
  const char* id;
  const char* name;
  Argb foreground, background;
  Argb comment, keyword, string, number, literal, type, builtin, title, meta, variable, section,
      addition, deletion, link;
  bool italicComments;
};

constexpr ThemeColors kThemes[] = {
    {"larkbay-a11y-light", "a11y light", 0xFF545454, 0xFFFEFEFE, 0xFF696969, 0xFF7928A1, 0xFF008000,
     0xFFAA5D00, 0xFFAA5D00, 0xFFAA5D00, 0xFFAA5D00, 0xFF007FAA, 0xFFAA5D00, 0xFFD91E18, 0xFF007FAA,
     0xFF008000, 0xFFD91E18, 0xFFAA5D00, false},
    {"larkbay-atom-one-light", "Atom One Light", 0xFF383A42, 0xFFFAFAFA, 0xFFA0A1A7, 0xFFA626A4,
     0xFF50A14F, 0xFF986801, 0xFF0184BB, 0xFF986801, 0xFFC18401, 0xFF4078F2, 0xFF4078F2, 0xFF986801,
     0xFFE45649, 0xFF50A14F, 0xFFE45649, 0xFF4078F2, true},
    {"larkbay-atom-one-dark", "Atom One Dark", 0xFFABB2BF, 0xFF282C34, 0xFF5C6370, 0xFFC678DD,
     0xFF98C379, 0xFFD19A66, 0xFF56B6C2, 0xFFD19A66, 0xFFE6C07B, 0xFF61AEEE, 0xFF61AEEE, 0xFFD19A66,
     0xFFE06C75, 0xFF98C379, 0xFFE06C75, 0xFF61AEEE, true},
};

const ThemeColors& colorsOf(CodeTheme t) { return kThemes[static_cast<int>(t)]; }

std::string hex(Argb c) {
  char buf[8];
  g_snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFFu);
  return buf;
}

std::string schemeXml(const ThemeColors& t) {
  auto style = [](const char* name, Argb c, const char* extra = "") {
    return std::string("  <style name=\"") + name + "\" foreground=\"" + hex(c) + "\"" + extra +
           "/>\n";
  };
  const char* italic = t.italicComments ? " italic=\"true\"" : "";
  std::string x = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<style-scheme id=\"") +
                  t.id + "\" _name=\"" + t.name + "\" version=\"1.0\">\n";
  x += "  <style name=\"text\" foreground=\"" + hex(t.foreground) + "\" background=\"" +
       hex(t.background) + "\"/>\n";
  for (const char* s : {"def:comment", "def:shebang", "def:doc-comment"}) {
    x += style(s, t.comment, italic);
  }
  for (const char* s : {"def:keyword", "def:statement", "def:doc-comment-element"}) {
    x += style(s, t.keyword);
  }
  for (const char* s : {"def:string", "def:character", "def:special-char"}) {
    x += style(s, t.string);
  }
  for (const char* s : {"def:number", "def:decimal", "def:floating-point", "def:base-n-integer"}) {
    x += style(s, t.number);
  }
  for (const char* s : {"def:boolean", "def:constant", "def:special-constant"}) {
    x += style(s, t.literal);
  }
  x += style("def:type", t.type);
  x += style("def:builtin", t.builtin);
  x += style("def:function", t.title);
  x += style("def:preprocessor", t.meta);
  x += style("def:identifier", t.variable);
  x += style("def:heading", t.section, " bold=\"true\"");
  x += style("def:insertion", t.addition);
  x += style("def:deletion", t.deletion);
  x += style("def:net-address", t.link, " underline=\"single\"");
  x += "  <style name=\"def:emphasis\" italic=\"true\"/>\n";
  x += "  <style name=\"def:strong-emphasis\" bold=\"true\"/>\n";
  x += "</style-scheme>\n";
  return x;
}

// GtkSourceView reads schemes from files only: ours go into the user's cache folder.
GtkSourceStyleSchemeManager* schemeManager() {
  static GtkSourceStyleSchemeManager* manager = [] {
    const std::string dir = std::string(g_get_user_cache_dir()) + "/larkbay/source-styles";
    g_mkdir_with_parents(dir.c_str(), 0700);
    for (const ThemeColors& t : kThemes) {
      const std::string path = dir + "/" + t.id + ".xml";
      const std::string xml = schemeXml(t);
      GError* error = nullptr;
      if (!g_file_set_contents(path.c_str(), xml.data(), static_cast<gssize>(xml.size()), &error)) {
        core::appLog(std::string("code style scheme not written: ") + error->message);
        g_error_free(error);
      }
    }
    GtkSourceStyleSchemeManager* m = gtk_source_style_scheme_manager_new();
    const gchar* paths[] = {dir.c_str(), nullptr};
    gtk_source_style_scheme_manager_set_search_path(m, const_cast<gchar**>(paths));
    return m;
  }();
  return manager;
}

std::string languageId(std::string language) {
  std::transform(language.begin(), language.end(), language.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  static const std::map<std::string, std::string, std::less<>> kAliases = {
      {"c++", "cpp"},        {"cc", "cpp"},         {"h", "c"},
      {"javascript", "js"},  {"node", "js"},        {"py", "python3"},
      {"python", "python3"}, {"bash", "sh"},        {"shell", "sh"},
      {"zsh", "sh"},         {"ts", "typescript"},  {"yml", "yaml"},
      {"golang", "go"},      {"rs", "rust"},        {"kt", "kotlin"},
      {"md", "markdown"},    {"html", "html"},      {"xml", "xml"},
      {"cs", "c-sharp"},     {"csharp", "c-sharp"}, {"objc", "objc"},
      {"rb", "ruby"},        {"jsonc", "json"}};
  if (auto it = kAliases.find(language); it != kAliases.end()) return it->second;
  return language;
}

GtkSourceLanguage* findLanguage(const std::string& language) {
  if (language.empty()) return nullptr;
  GtkSourceLanguageManager* lm = gtk_source_language_manager_get_default();
  const std::string id = languageId(language);
  GtkSourceLanguage* lang = gtk_source_language_manager_get_language(lm, id.c_str());
  if (!lang && id == "python3") lang = gtk_source_language_manager_get_language(lm, "python");
  return lang;
}

Argb rgbaToArgb(const GdkRGBA& c) {
  auto ch = [](double v) { return static_cast<Argb>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
  return (ch(c.alpha) << 24) | (ch(c.red) << 16) | (ch(c.green) << 8) | ch(c.blue);
}

}  // namespace

Argb codeForeground(CodeTheme theme) { return colorsOf(theme).foreground; }
Argb codeBackground(CodeTheme theme) { return colorsOf(theme).background; }
std::string codeSchemeId(CodeTheme theme) { return colorsOf(theme).id; }

std::vector<HighlightSpan> highlightCode(const std::string& code, const std::string& language,
                                         CodeTheme theme) {
  std::vector<HighlightSpan> spans;
  GtkSourceLanguage* lang = findLanguage(language);
  if (!lang || code.empty()) return spans;
  GtkSourceStyleScheme* scheme =
      gtk_source_style_scheme_manager_get_scheme(schemeManager(), codeSchemeId(theme).c_str());
  // One buffer per language and theme, reused: a new buffer sets up its highlighting engine
  // again, which costs more than highlighting a short block.
  static std::map<std::pair<GtkSourceLanguage*, CodeTheme>, GtkSourceBuffer*> buffers;
  GtkSourceBuffer*& buffer = buffers[{lang, theme}];
  if (!buffer) {
    buffer = gtk_source_buffer_new_with_language(lang);
    if (scheme) gtk_source_buffer_set_style_scheme(buffer, scheme);
  }
  GtkTextBuffer* text = GTK_TEXT_BUFFER(buffer);
  gtk_text_buffer_set_text(text, code.data(), static_cast<gint>(code.size()));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(text, &start, &end);
  gtk_source_buffer_ensure_highlight(buffer, &start, &end);

  const Argb plain = codeForeground(theme);
  GtkTextIter it = start;
  size_t from = 0;
  while (!gtk_text_iter_is_end(&it)) {
    GtkTextIter next = it;
    if (!gtk_text_iter_forward_to_tag_toggle(&next, nullptr)) next = end;
    Argb color = plain;
    bool italic = false, bold = false, styled = false;
    GSList* tags = gtk_text_iter_get_tags(&it);  // lowest priority first
    for (GSList* t = tags; t; t = t->next) {
      auto* tag = GTK_TEXT_TAG(t->data);
      gboolean fgSet = FALSE, styleSet = FALSE, weightSet = FALSE;
      g_object_get(tag, "foreground-set", &fgSet, "style-set", &styleSet, "weight-set", &weightSet,
                   nullptr);
      if (fgSet) {
        GdkRGBA* rgba = nullptr;
        g_object_get(tag, "foreground-rgba", &rgba, nullptr);
        if (rgba) {
          color = rgbaToArgb(*rgba);
          gdk_rgba_free(rgba);
          styled = true;
        }
      }
      if (styleSet) {
        PangoStyle st;
        g_object_get(tag, "style", &st, nullptr);
        italic = st == PANGO_STYLE_ITALIC;
        styled = styled || italic;
      }
      if (weightSet) {
        int w = 0;
        g_object_get(tag, "weight", &w, nullptr);
        bold = w >= PANGO_WEIGHT_BOLD;
        styled = styled || bold;
      }
    }
    g_slist_free(tags);
    gchar* piece = gtk_text_iter_get_slice(&it, &next);
    const size_t to = from + std::strlen(piece);
    g_free(piece);
    if (styled && (color != plain || italic || bold)) {
      if (!spans.empty() && spans.back().end == from && spans.back().color == color &&
          spans.back().italic == italic && spans.back().bold == bold) {
        spans.back().end = to;
      } else {
        spans.push_back({from, to, color, italic, bold});
      }
    }
    from = to;
    it = next;
  }
  return spans;
}

std::string highlightedMarkup(const std::string& code, const std::string& language, CodeTheme theme,
                              const TextStyle& base) {
  TextStyle plain = base;
  if (!plain.color) plain.color = codeForeground(theme);
  std::string inner;
  size_t at = 0;
  for (const HighlightSpan& s : highlightCode(code, language, theme)) {
    if (s.start > at) inner += escapeMarkup(code.substr(at, s.start - at));
    TextStyle st{.color = s.color, .italic = s.italic};
    if (s.bold) st.weight = 700;
    inner += styledMarkup(code.substr(s.start, s.end - s.start), st);
    at = s.end;
  }
  if (at < code.size()) inner += escapeMarkup(code.substr(at));
  return wrapMarkup(inner, plain);
}

}  // namespace ui
