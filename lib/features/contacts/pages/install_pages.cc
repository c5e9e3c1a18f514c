/*
 * Connects the contacts pages to the app: slots, registries and session reset steps receive small
 * lambdas that build a page or call a notifier. Nothing is built here; a lambda makes its widget
 * or looks up its provider when it is called, with the container it is given. Per-account state is
 * dropped through the reset steps registered beside the features that own it.
 */
#include "features/contacts/pages/install_pages.h"

#include <gtkmm/window.h>

#include "app/app_container.h"
#include "app/home/home_registry.h"
#include "app/nav/session_reset.h"
#include "app/shell/shell_slots.h"
#include "core/state/container.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/contacts/pages/add_friend_dialog.h"
#include "features/contacts/pages/add_friend_info_page.h"
#include "features/contacts/pages/chat_history_page.h"
#include "features/contacts/pages/contact_remarks_page.h"
#include "features/contacts/pages/contacts_selection.h"
#include "features/contacts/pages/contacts_tab.h"
#include "features/contacts/pages/header_search.h"
#include "features/contacts/pages/header_search_panel.h"
#include "features/contacts/pages/own_profile_card.h"

namespace contacts {

namespace {

constexpr int kAddByIdEntryOrder = 40;

}  // namespace

void installPages() {
  installContactRemarks();
  // This slot carries no container, so the lambda takes the app's own. Without a parent window the
  // call does nothing.
  app::shellSlots().addFriendInfoPage = [](proto::ChatType kind, const std::string& chatId,
                                           Gtk::Window* parent) {
    if (parent) showAddFriendInfoPage(app::appContainer(), *parent, kind, chatId);
  };

  auto& chatSlots = chat::chatPageSlots();
  chatSlots.headerSearchResults = [](core::Container& c) -> Gtk::Widget* {
    // A managed widget belongs to the GTK container it is added to, so the caller must place it
    // and not delete it.
    return Gtk::make_managed<HeaderSearchPanel>(c);
  };
  // The provider is looked up on each call and not captured: the reset step below discards it, and
  // a captured notifier would still be the earlier account's.
  chatSlots.searchDebounced = [](core::Container& c, const std::string& text) {
    c.get(headerSearchProvider)->searchDebounced(text);
  };
  chatSlots.clearHeaderSearch = [](core::Container& c) {
    c.get(headerSearchProvider)->clearHeaderSearch();
  };

  app::registerDashboardEntry({"addById", kAddByIdEntryOrder, "", "添加好友/群/机器人",
                               [](core::Container& c, Gtk::Window* parent) {
                                 if (parent) showAddFriendDialog(c, *parent);
                               }});

  // The caller owns the tab page; the explicit unique_ptr<Gtk::Widget> fixes the lambda's return
  // type to the base class.
  app::registerTabPage(app::TabPage::contacts, [](core::Container& c) {
    return std::unique_ptr<Gtk::Widget>(std::make_unique<ContactsTab>(c));
  });
  // Nor is what it selected in the contacts tab.
  app::addSessionResetStep(app::SessionResetStage::lateSessionState, &discardContactSelection);

  installChatHistory();
  installOwnProfileCard();

  // What one account searched is not the next one's.
  app::addSessionResetStep(app::SessionResetStage::addressBook,
                           [](core::Container& c) { c.discard(headerSearchProvider); });
}

}  // namespace contacts
