/*
 * Shows a modal card with a text field and turns the way it closes into an optional string. The
 * coroutine creates a completer, pushes the dialog and waits on the completer's task. The buttons
 * and the Enter key only pop the route, and the close callback then completes the task, so every
 * way of closing takes the same path back. The entered text goes through trimName just before the
 * pop.
 */
#include "features/composer/stickers/name_input_dialog.h"

#include <glib.h>
#include <gtkmm.h>

#include <utility>

#include "core/async/completer.h"
#include "features/composer/stickers/views/sticker_styles.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"

namespace composer {

namespace {

constexpr int kNameDialogWidth = 320;
constexpr int kNameDialogPadding = 20;
constexpr int kNameDialogSpacing = 16;
constexpr int kNameButtonGap = 10;

// U+FEFF is a format character, not a space, so g_unichar_isspace does not report it and it needs
// its own test.
bool isBlank(gunichar c) { return g_unichar_isspace(c) || c == 0x3000 || c == 0xFEFF; }

}  // namespace

void ensureNameDialogCss() {
  ui::ensureKitCss("sticker-name-dialog", [](const ui::AppPalette&) {
    return std::string(
        ".sticker-name-dialog { background-color: @dialogSurface; border-radius: 12px; }\n"
        ".sticker-name-title { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
        ".sticker-name-dialog entry { min-height: 34px; }\n"
        ".sticker-name-dialog button { min-width: 72px; min-height: 32px; border-radius: 8px; }\n"
        ".sticker-name-dialog button.sticker-name-ok { background-image: none; "
        "background-color: @primary; color: white; border: none; }\n");
  });
}

// Repairs invalid UTF-8 first, because the GLib functions that step through characters expect
// valid text. Blanks inside the name stay: "  a b " gives "a b", and a text of blanks alone gives
// "".
std::string trimName(const std::string& text) {
  std::string valid = text;
  if (!g_utf8_validate(valid.data(), static_cast<gssize>(valid.size()), nullptr)) {
    gchar* fixed = g_utf8_make_valid(valid.data(), static_cast<gssize>(valid.size()));
    valid = fixed;
    g_free(fixed);
  }
  const char* begin = valid.data();
  const char* end = begin + valid.size();
  while (begin < end && isBlank(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  // Walks back one whole character at a time; stepping by bytes would land inside a multi-byte
  // character.
  while (end > begin) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (!last || !isBlank(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

core::Task<std::optional<std::string>> showNameInputDialog(Gtk::Widget& context, std::string title,
                                                           std::string hint,
                                                           std::string initialText) {
  ensureNameDialogCss();
  core::Completer<std::optional<std::string>> done;
  auto result = done.task();
  ui::ModalOptions options;
  options.barrierDismissible = true;
  options.maxWidth = kNameDialogWidth;
  // The builder captures title, hint and initialText by reference. They are coroutine parameters,
  // so they live in the frame while it is suspended below.
  ui::pushDialog(
      context,
      [&](ui::DialogRoute& route) -> Gtk::Widget* {
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kNameDialogSpacing);
        card->get_style_context()->add_class("sticker-name-dialog");
        card->set_border_width(kNameDialogPadding);
        auto* heading = Gtk::make_managed<Gtk::Label>(title);
        heading->get_style_context()->add_class("sticker-name-title");
        heading->set_halign(Gtk::ALIGN_START);
        card->pack_start(*heading, false, false);
        auto* field = Gtk::make_managed<Gtk::Entry>();
        // The limit counts characters, not bytes, so 20 Chinese characters fit although they take
        // 60 bytes. It also cuts a longer initial text.
        field->set_max_length(kStickerNameMaxChars);
        field->set_placeholder_text(hint);
        field->set_text(initialText);
        // Focus is taken once the field is mapped. A plain grab_focus would select the initial
        // text, and the first key typed would replace it; position -1 puts the cursor at the end.
        field->signal_map().connect([field] {
          field->grab_focus_without_selecting();
          field->set_position(-1);
        });
        card->pack_start(*field, false, false);
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kNameButtonGap);
        row->set_halign(Gtk::ALIGN_END);
        auto* cancel = Gtk::make_managed<Gtk::Button>(kNameInputCancel);
        cancel->signal_clicked().connect(ui::popWith(route));
        auto* ok = Gtk::make_managed<Gtk::Button>(kNameInputConfirm);
        ok->get_style_context()->add_class("sticker-name-ok");
        // The handler runs after this builder has returned, so it copies plain pointers instead of
        // referring to the builder's locals.
        auto* routePtr = &route;
        auto confirm = [routePtr, field] {
          routePtr->pop(std::optional<std::string>(trimName(field->get_text())));
        };
        ok->signal_clicked().connect(confirm);
        field->signal_activate().connect(confirm);
        row->pack_start(*cancel, false, false);
        row->pack_start(*ok, false, false);
        card->pack_start(*row, false, false);
        card->show_all();
        return card;
      },
      options,
      [done](std::any value) mutable {
        // any_cast matches the exact type only, so confirm must pop a std::optional<std::string>;
        // any other value counts as cancelled. Confirming a blank field gives an optional holding
        // "", which differs from no value.
        auto* text = std::any_cast<std::optional<std::string>>(&value);
        done.complete(text ? *text : std::nullopt);
      });
  co_return co_await std::move(result);
}

}  // namespace composer
