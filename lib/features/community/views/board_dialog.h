// What the board dialogs (form, settings, members) share: their stylesheet part, and
// modal dialogs that close with a board map or with nothing.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/async/task.h"
#include "ui/dialogs/dialog_host.h"

namespace community {

void ensureBoardAdminCss();

using BoardDialogDone = std::function<void(std::optional<nlohmann::json>)>;

// pushDialog whose `done` gets the map the dialog closed with, or none.
std::shared_ptr<ui::DialogRoute> pushBoardDialog(Gtk::Widget& context,
                                                 const ui::DialogBuilder& build,
                                                 ui::ModalOptions options, BoardDialogDone done);
// Awaits the dialog that `push` opens with the given `done`.
core::Task<std::optional<nlohmann::json>> awaitBoardDialog(
    const std::function<void(BoardDialogDone)>& push);
// Closes `route` with a map; harmless once the route is gone.
std::function<void(nlohmann::json)> popWithMap(ui::DialogRoute& route);

}  // namespace community
