#include "features/me/install.h"

#include <gtkmm/window.h>

#include "app/home/home_registry.h"
#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/me/invitation.h"
#include "features/me/views/about_dialog.h"
#include "features/me/views/coin_mall_page.h"
#include "features/me/views/coin_records_page.h"
#include "features/me/views/invitation_centre_page.h"
#include "features/me/views/membership_page.h"
#include "features/me/views/my_coins_page.h"
#include "features/me/views/my_exchanges_page.h"

namespace me {

namespace {

// The me tab's rows, below the account's and above the settings.
constexpr int kCoinRecordsEntryOrder = 50;
constexpr int kExchangesEntryOrder = 51;
constexpr int kMembershipEntryOrder = 52;
// Until the coin tasks lead there, the centre has its own row.
constexpr int kInvitationEntryOrder = 53;
constexpr int kCoinMallEntryOrder = 54;
constexpr int kCoinTasksEntryOrder = 55;
// Below the settings row.
constexpr int kAboutEntryOrder = 71;

}  // namespace

void install() {
  app::registerDashboardEntry({"coinRecords", kCoinRecordsEntryOrder, "", "金币记录",
                               [](core::Container&, Gtk::Window* parent) {
                                 if (parent) showCoinRecordsDialog(*parent);
                               }});
  app::registerDashboardEntry({"myExchanges", kExchangesEntryOrder, "", "我的兑换",
                               [](core::Container&, Gtk::Window* parent) {
                                 if (parent) showMyExchangesDialog(*parent);
                               }});
  app::registerDashboardEntry({"membership", kMembershipEntryOrder, "", "会员中心",
                               [](core::Container& container, Gtk::Window* parent) {
                                 if (parent) showMembershipDialog(*parent, container);
                               }});
  app::registerDashboardEntry({"invitationCentre", kInvitationEntryOrder, "", "栎桥中心",
                               [](core::Container& container, Gtk::Window* parent) {
                                 if (parent) showInvitationCentre(*parent, container);
                               }});
  app::registerDashboardEntry({"coinMall", kCoinMallEntryOrder, "", "金币商城",
                               [](core::Container& container, Gtk::Window* parent) {
                                 if (parent) showCoinMall(*parent, container);
                               }});
  app::registerDashboardEntry({"coinTasks", kCoinTasksEntryOrder, "", "任务中心",
                               [](core::Container& container, Gtk::Window* parent) {
                                 if (parent) showMyCoins(*parent, container);
                               }});
  app::registerDashboardEntry(
      {"about", kAboutEntryOrder, "", "关于我们", [](core::Container&, Gtk::Window* parent) {
         if (parent) showAboutDialog(*parent);
       }});
  // The invitation progress is the last account's: the next one fetches its own.
  app::addSessionResetStep(app::SessionResetStage::invitationRanking, [](core::Container& c) {
    c.discard(invitationProgressProvider);
  });
}

}  // namespace me
