#include "ui/theme/theme_css.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/log/log.h"
#include "core/state/state_holder.h"

namespace ui {

namespace {

// Colour changes of the theme fade over this time.
constexpr int kThemeTransitionMs = 200;

struct Part {
  std::string id;
  CssBuilder builder;
};

std::vector<Part>& parts() {
  static std::vector<Part> list;
  return list;
}

std::shared_ptr<core::StateHolder<unsigned long>>& refreshes() {
  static auto holder = core::makeHolder<core::StateHolder<unsigned long>>(0ul);
  return holder;
}

GtkCssProvider* provider() {
  static GtkCssProvider* p = [] {
    GtkCssProvider* created = gtk_css_provider_new();
    g_signal_connect(
        created, "parsing-error",
        G_CALLBACK(+[](GtkCssProvider*, GtkCssSection* section, GError* error, gpointer) {
          core::appLog(std::string("theme css: line ") +
                       std::to_string(gtk_css_section_get_start_line(section) + 1) + ": " +
                       error->message);
        }),
        nullptr);
    return created;
  }();
  return p;
}

std::string baseCss() {
  const std::string ms = std::to_string(kThemeTransitionMs) + "ms";
  return ".app-root { background-color: @background; color: @textPrimary; }\n"
         ".app-root, .app-root * { transition-property: background-color, color, border-color;"
         " transition-duration: " +
         ms + "; }\n";
}

bool gInstalled = false;

void load() {
  const std::string css = themeCssText();
  gtk_css_provider_load_from_data(provider(), css.data(), static_cast<gssize>(css.size()), nullptr);
}

}  // namespace

void addThemeCss(const std::string& id, CssBuilder builder) {
  for (auto& part : parts()) {
    if (part.id == id) {
      part.builder = std::move(builder);
      return;
    }
  }
  parts().push_back({id, std::move(builder)});
  // A view made after the stylesheet was loaded brings its rules in before it is drawn.
  if (gInstalled) load();
}

std::string paletteColorDefinitions(const AppPalette& p) {
  std::string out;
  for (const auto& slot : paletteSlots()) {
    out += "@define-color ";
    out += slot.name;
    out += ' ';
    out += cssColor(p.*(slot.field));
    out += ";\n";
  }
  return out;
}

std::string themeCssText() {
  const AppPalette& p = palette();
  std::string css = paletteColorDefinitions(p);
  css += baseCss();
  for (const auto& part : parts()) {
    css += part.builder(p);
    css += '\n';
  }
  return css;
}

void refreshThemeCss() {
  GdkScreen* screen = gdk_screen_get_default();
  if (!gInstalled && screen) {
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gInstalled = true;
  }
  load();
  auto& holder = refreshes();
  holder->set(holder->get() + 1);
}

core::Subscription onThemeCssRefreshed(std::function<void()> listener) {
  return refreshes()->listen([fn = std::move(listener)](const unsigned long&) { fn(); });
}

}  // namespace ui
