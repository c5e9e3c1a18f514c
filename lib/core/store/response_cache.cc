#include "core/store/response_cache.h"

#include <google/protobuf/message_lite.h>

#include <exception>

#include "core/api/api_client.h"
#include "core/async/worker.h"
#include "core/log/log.h"
#include "core/proto/valid_text.h"
#include "core/session/session.h"
#include "core/store/cache_table.h"
#include "core/store/db_util.h"
#include "core/store/db_worker.h"

namespace core::detail {

std::int64_t cacheGeneration() { return sessionGeneration; }

bool cacheAvailable() { return DBUtil::instance().isOpen(); }

Task<void> readCachedAnswer(std::string key, std::shared_ptr<google::protobuf::MessageLite> into) {
  // Returns what went wrong, "" when the row was read or there is none.
  auto read = [key, into](sqlite3* db) -> std::string {
    auto rows = queryCacheRows(db, key);
    if (rows.empty()) return {};
    // Rows of older builds follow the text rule once read, as answers do.
    if (into->ParseFromString(rows.front().data)) {
      if (mendRecordTexts(*into)) return {};
      into->Clear();
      return "the stored answer holds an id that is not valid text";
    }
    into->Clear();
    return "the stored answer is not a " + into->GetTypeName();
  };
  std::string problem;
  try {
    problem = co_await DBUtil::instance().worker().run(std::move(read));
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (!problem.empty()) appLog("cacheQuery Error " + key + ": " + problem);
}

Task<std::optional<std::string>> requestAnswer(
    std::string path, std::string body, std::shared_ptr<google::protobuf::MessageLite> into) {
  std::optional<std::string> bytes;
  try {
    HttpResponse http =
        co_await ApiClient::instance().protobuf().post(std::move(path), std::move(body));
    auto parse = [raw = std::move(http.body), into]() mutable {
      decodeAnswer(raw, *into);
      return std::move(raw);
    };
    bytes = co_await runOnWorker(std::move(parse));
  } catch (...) {
    logApiError(std::current_exception());
  }
  co_return bytes;
}

void storeAnswer(std::string key, std::string bytes) {
  auto store = [key = std::move(key), bytes = std::move(bytes)](sqlite3* db) {
    try {
      storeCacheRow(db, key, bytes);
    } catch (const std::exception& e) {
      appLog("cacheStore Error " + key + ": " + e.what());
    }
  };
  DBUtil::instance().worker().run(std::move(store)).detach();
}

void releaseOffLoop(std::shared_ptr<const void> message) {
  if (!message) return;
  auto release = [message = std::move(message)]() mutable { message.reset(); };
  runOnWorker(std::move(release)).detach();
}

}  // namespace core::detail
