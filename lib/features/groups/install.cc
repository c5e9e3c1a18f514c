#include "features/groups/install.h"

#include <gtkmm/window.h>

#include "app/home/home_registry.h"
#include "features/groups/views/create_group_dialog.h"

namespace groups {

namespace {

constexpr int kCreateGroupEntryOrder = 50;

}  // namespace

void install() {
  app::registerDashboardEntry({"createGroup", kCreateGroupEntryOrder, "", "创建群聊",
                               [](core::Container& c, Gtk::Window* parent) {
                                 if (parent) showCreateGroupDialog(c, *parent);
                               }});
  installGroupSettings();
  installGroupBots();
  installGroupMembers();
  installGroupTags();
}

}  // namespace groups
