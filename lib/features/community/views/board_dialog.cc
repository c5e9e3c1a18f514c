/*
 * Supplies the shared style sheet of the board dialogs and the plumbing that carries a JSON result
 * out of them. Dialog content closes its route through the function from popWithMap; the closing
 * value reaches the callback of pushBoardDialog as a std::any and is turned into an optional for
 * done. awaitBoardDialog wraps such a push in a task, so that a coroutine can wait for the result.
 * A close without a JSON value arrives as nullopt, not as an error.
 */
#include "features/community/views/board_dialog.h"

#include <any>
#include <string>

#include "core/async/completer.h"
#include "ui/common/kit_css.h"

namespace community {

namespace {

std::string boardAdminCss(const ui::AppPalette&) {
  return
      // The three dialogs' panels.
      ".board-form, .board-settings, .board-members { background-color: @dialogSurface;"
      " border-radius: 16px; }\n"
      ".board-dialog-title { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
      "button.board-flat { background-image: none; background-color: transparent; border: none;"
      " box-shadow: none; padding: 4px; }\n"
      "button.board-flat image, .board-icon { color: @textSecondary; }\n"
      // The form.
      "button.board-avatar-pick { padding: 0; border: none; box-shadow: none;"
      " background-image: none; background-color: transparent; border-radius: 36px; }\n"
      "button.board-avatar-text { background-image: none; background-color: transparent;"
      " border: none; box-shadow: none; color: @accent; font-size: 14px; }\n"
      "button.board-avatar-text label { color: @accent; }\n"
      "entry.board-name { border-radius: 20.5px; border: 1px solid @inputBorder;"
      " background-color: @inputBackground; color: @inputText; padding: 8px 16px;"
      " font-size: 14px; min-height: 24px; }\n"
      "entry.board-name:focus { border-color: @accent; }\n"
      "button.board-close { border-radius: 17px; border: 1px solid @accent;"
      " background-image: none; background-color: transparent; box-shadow: none; }\n"
      "button.board-close label { color: @accent; font-size: 14px; }\n"
      "button.board-save { border-radius: 17px; border: none; box-shadow: none;"
      " background-image: none; background-color: @accent; }\n"
      "button.board-save label { color: #FFFFFF; font-size: 14px; }\n"
      ".board-avatar-icon { color: @textTertiary; }\n"
      // The settings.
      ".board-card { background-color: @surfaceMuted; border-radius: 12px; padding: 12px; }\n"
      ".board-card.hovered { background-color: @hoverBackground; }\n"
      ".board-card-name { font-size: 15px; font-weight: 600; color: @textPrimary; }\n"
      ".board-card-count { font-size: 12px; color: @textSecondary; }\n"
      ".board-section-title { font-size: 15px; font-weight: 600; color: @textPrimary; }\n"
      ".board-label { font-size: 14px; font-weight: 500; color: @textPrimary; }\n"
      ".board-hint { font-size: 12px; color: @textTertiary; }\n"
      ".board-switch { background-color: @surfaceMuted; border-radius: 10px; padding: 3px; }\n"
      "button.board-switch-half { border: none; box-shadow: none; background-image: none;"
      " background-color: transparent; border-radius: 8px; padding: 6px 0; }\n"
      "button.board-switch-half label { color: @textSecondary; font-size: 13px; }\n"
      "button.board-switch-half.selected { background-color: @accent; }\n"
      "button.board-switch-half.selected label { color: #FFFFFF; }\n"
      ".board-options { border: 1px solid @border; border-radius: 12px; }\n"
      ".board-option { padding: 12px; }\n"
      ".board-option.hovered { background-color: @hoverBackground; }\n"
      ".board-option-icon-box { background-color: @surfaceMuted; border-radius: 8px; }\n"
      ".board-option-icon-box image { color: @textSecondary; }\n"
      ".board-option-title { font-size: 14px; font-weight: 500; color: @textPrimary; }\n"
      ".board-option-subtitle { font-size: 12px; color: @textTertiary; }\n"
      ".board-option.selected .board-option-icon-box { background-color: @primarySoft; }\n"
      ".board-option.selected .board-option-icon-box image,"
      " .board-option.selected .board-option-title { color: @accent; }\n"
      ".board-divider { background-color: @separator; min-height: 1px; }\n"
      "button.board-footer-save { border: none; box-shadow: none; background-image: none;"
      " background-color: @accent; border-radius: 10px; min-height: 44px; }\n"
      "button.board-footer-save label { color: #FFFFFF; font-size: 15px; font-weight: 600; }\n"
      "button.board-footer-save.saving { background-color: @textDisabled; }\n"
      "button.board-footer-save spinner { color: #FFFFFF; }\n"
      "button.board-delete { border: none; box-shadow: none; background-image: none;"
      " background-color: #EF4444; border-radius: 10px; min-height: 44px; }\n"
      "button.board-delete label { color: #FFFFFF; font-size: 15px; font-weight: 600; }\n"
      "button.board-menu-entry { background-image: none; border: none; box-shadow: none;"
      " background-color: transparent; padding: 6px 16px; }\n"
      // The members.
      "entry.board-search { border-radius: 10px; border: 1px solid @inputBorder;"
      " background-color: @inputBackground; color: @inputText; min-height: 24px; }\n"
      "entry.board-search:focus { border-color: @accent; }\n"
      ".board-count-left { font-size: 13px; color: @textSecondary; }\n"
      ".board-count-right { font-size: 13px; color: @accent; }\n"
      ".board-member-row { padding: 10px 16px; }\n"
      ".board-member-name { font-size: 14px; color: @textPrimary; }\n"
      ".board-member-id { font-size: 12px; color: @textTertiary; }\n"
      ".board-member-level { font-size: 12px; color: @accent; }\n"
      ".board-members-more { font-size: 12px; color: @textTertiary; }\n"
      ".board-members-empty { font-size: 14px; color: @textTertiary; }\n";
}

}  // namespace

// The kit gets the function itself, not its text, and supplies the palette when it calls it.
void ensureBoardAdminCss() { ui::ensureKitCss("community-board-admin", boardAdminCss); }

std::shared_ptr<ui::DialogRoute> pushBoardDialog(Gtk::Widget& context,
                                                 const ui::DialogBuilder& build,
                                                 ui::ModalOptions options, BoardDialogDone done) {
  return ui::pushDialog(context, build, options, [done = std::move(done)](std::any value) {
    // The caller may pass an empty callback; the result is then dropped.
    if (!done) return;
    // The pointer form of any_cast gives null instead of throwing when the value is empty or of
    // another type. The type must match exactly: a std::string yields nullopt, while a JSON null
    // still counts as a result.
    const auto* result = std::any_cast<nlohmann::json>(&value);
    done(result ? std::optional<nlohmann::json>(*result) : std::nullopt);
  });
}

// Not a coroutine itself: push runs during this call, so the reference to it need not outlive the
// return. push must hand the callback on to the dialog, as nothing else here completes the task.
core::Task<std::optional<nlohmann::json>> awaitBoardDialog(
    const std::function<void(BoardDialogDone)>& push) {
  core::Completer<std::optional<nlohmann::json>> finished;
  auto result = finished.task();
  // The callback holds its own copy of the completer, because the local one is gone when this
  // function returns.
  push([finished](std::optional<nlohmann::json> value) { finished.complete(std::move(value)); });
  return result;
}

// The function holds the route weakly, so dialog content that stores it does not keep its own
// route alive, and a call after the route is gone does nothing. The route must already be owned by
// a shared_ptr, else the weak pointer is empty from the start. The value popped is a
// nlohmann::json, the type pushBoardDialog looks for; whether it is a map is not checked.
std::function<void(nlohmann::json)> popWithMap(ui::DialogRoute& route) {
  return [weak = route.weak_from_this()](nlohmann::json result) {
    if (auto r = weak.lock()) r->pop(std::move(result));
  };
}

}  // namespace community
