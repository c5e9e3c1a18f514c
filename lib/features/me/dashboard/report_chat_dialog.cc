/*
 * Opens the community report form for a chat, with its own look and sender. openReportChatDialog
 * wraps the chat's identity in a sender, builds the form inside a dialog route and lets
 * growWithContent raise its height between the two limits from the header.
 */
#include "features/me/dashboard/report_chat_dialog.h"

#include "features/me/chat_report_api.h"
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

#include "ui/dialogs/dialog_host.h"

namespace me {

namespace {

constexpr int kReportChatTile = 100;
constexpr int kReportChatTileIcon = 40;
constexpr double kReportChatEmptyVeil = 0.16;
constexpr int kReportChatButtonsGap = 10;

// The form's own scroller measures the title on one line, so a name that wraps over several
// would leave the buttons below the fold: the box grows to its content, up to the cap, and
// scrolls only beyond it.
void growWithContent(community::ReportForm& form) {
  Gtk::ScrolledWindow* scroller = nullptr;
  for (Gtk::Widget* child : form.get_children()) {
    // Looks at direct children alone; without a scroller among them the form keeps its fixed
    // minimum.
    if (auto* s = dynamic_cast<Gtk::ScrolledWindow*>(child)) scroller = s;
  }
  if (!scroller) return;
  Gtk::Adjustment* adjustment = scroller->get_vadjustment().get();
  // The handler captures a plain pointer: a RefPtr held by the adjustment's own signal would keep
  // the adjustment alive for good.
  adjustment->signal_changed().connect([&form, adjustment] {
    const int hidden = static_cast<int>(adjustment->get_upper() - adjustment->get_page_size());
    int width = 0;
    int height = 0;
    form.get_size_request(width, height);
    // With the form at 400, a content height of 360 and a visible part of 300, 60 is hidden and
    // 460 is requested. With 180 hidden, the cap makes it 500.
    const int wanted = std::min(kReportChatMaxHeight, form.get_allocated_height() + hidden);
    // Requests only ever grow, so the signal caused by the new size cannot start a loop.
    if (hidden > 0 && wanted > height) form.set_size_request(-1, wanted);
  });
}

}  // namespace

community::ReportFormLook reportChatLook() {
  return {.wrapTitle = true,
          .tileSize = kReportChatTile,
          .tileIconSize = kReportChatTileIcon,
          .emptyTileVeil = kReportChatEmptyVeil,
          .buttonsGap = kReportChatButtonsGap};
}

std::shared_ptr<ui::DialogRoute> openReportChatDialog(Gtk::Widget& context,
                                                      const std::string& chatName,
                                                      const std::string& chatId,
                                                      proto::ChatType chatType) {
  // Copies the chat's data, since sending happens after the caller's references may be gone.
  community::ReportSender send = [chatId, chatType, chatName](community::ReportInput input) {
    return createChatReport(chatId, chatType, chatName, std::move(input.content),
                            std::move(input.url), std::move(input.reason));
  };
  return ui::pushDialog(
      context,
      [&](ui::DialogRoute& route) -> Gtk::Widget* {
        auto* form = Gtk::make_managed<community::ReportForm>(chatName, reportChatLook(), send,
                                                              ui::popWith(route));
        form->set_size_request(-1, kReportChatMinHeight);
        growWithContent(*form);
        return form;
      },
      ui::ModalOptions{.barrierDismissible = true,
                       .maxWidth = community::kReportDialogMaxWidth,
                       .maxHeight = kReportChatMaxHeight});
}

}  // namespace me
