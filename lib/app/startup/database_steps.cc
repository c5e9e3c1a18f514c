#include "app/startup/database_steps.h"

#include "core/log/log.h"
#include "core/store/db_util.h"
#include "core/store/table_creator.h"

namespace app {

core::Task<void> completeChatDbSchema() {
  try {
    core::TableCreator creator;
    const bool complete = co_await core::ensureTables(std::move(creator));
    if (!complete) core::appLog("chat.db: running without the response cache");
  } catch (const std::exception& e) {
    // Start-up goes on; every cache call then fails and the lists load from the network.
    core::appLog(std::string("CreateTables init Error ") + e.what());
  }
}

core::Task<void> openChatDatabase() {
  try {
    co_await core::DBUtil::instance().openChatDb();
  } catch (const std::exception& e) {
    core::appLog(std::string("DBUtil open() Error ") + e.what());
  }
}

}  // namespace app
