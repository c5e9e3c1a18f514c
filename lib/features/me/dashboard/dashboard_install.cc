/*
 * Connects the dashboard page and the chat report dialog to the places that open them, through a
 * tab page factory and two callbacks. Installing creates no widget; the page and the dialogs are
 * made when those functions are called.
 */
#include "features/me/dashboard/dashboard_install.h"

#include <gtkmm/window.h>

#include "app/home/home_registry.h"
#include "features/chat/chat_info_panels.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/me/dashboard/dashboard_page.h"
#include "features/me/dashboard/report_chat_dialog.h"

namespace me {

void installDashboard() {
  // A new page at each showing of the tab: each one loads its data again.
  app::registerTabPage(app::TabPage::dashboard, [](core::Container& c) {
    return std::unique_ptr<Gtk::Widget>(std::make_unique<DashboardPage>(c));
  });
  chat::chatPageSlots().reportChat = [](core::Container&, const chat::ChatRef& chat,
                                        Gtk::Window* parent) {
    // The parent comes as a pointer that may be null, and without one no dialog opens. The second
    // callback gets a reference, so it needs no such check.
    if (parent) openReportChatDialog(*parent, chat.name, chat.chatId, chat.chatType);
  };
  chat::registerChatInfoDialog(
      chat::kDialogReportChat,
      [](core::Container&, Gtk::Widget& context, const chat::ChatInfoDialogArgs& args) {
        openReportChatDialog(context, args.conversationName, args.chatId, args.chatType);
      });
}

}  // namespace me
