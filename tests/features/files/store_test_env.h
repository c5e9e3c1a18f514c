// A stand-in service with the stand-in object store, the client's settings pointing at it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "core/api/api_client.h"
#include "core/config/settings.h"
#include "features/files/object_store_region.h"
#include "tests/support/loop.h"
#include "tests/support/standin_object_store.h"
#include "tests/support/standin_service.h"

namespace filestest {

constexpr std::int64_t kMiB = 1024 * 1024;

// A file of `size` bytes of a pattern that repeats only every 251 bytes, so that a part
// put at the wrong offset changes the digest.
inline std::string writePatternFile(const std::string& path, std::int64_t size) {
  std::string block(static_cast<std::size_t>(std::min<std::int64_t>(size, kMiB)), '\0');
  std::ofstream out(path, std::ios::binary);
  for (std::int64_t at = 0; at < size;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - at, block.size()));
    for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<char>((at + i) * 7 % 251);
    out.write(block.data(), static_cast<std::streamsize>(n));
    at += static_cast<std::int64_t>(n);
  }
  return path;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  void start(standin::StandinObjectStore::Options options) {
    store_.reset();
    service_ = std::make_unique<standin::StandinService>();
    store_ = std::make_unique<standin::StandinObjectStore>(*service_, options);
    core::Settings s = saved_;
    s.chatApiBase = service_->baseUrl();
    s.objectStoreUploadHost = "";
    s.objectStoreRegionHost = store_->regionHost();
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
    files::clearRegionCache();
  }

  void TearDown() override {
    testsupport::drainLoop();
    store_.reset();
    service_.reset();
    core::setSettings(saved_);
    core::ApiClient::instance().reloadBases();
    files::clearRegionCache();
  }

  int requestsTo(const std::string& method, const std::string& prefix) const {
    int n = 0;
    for (const auto& r : service_->requests()) {
      if (r.method == method && r.path.rfind(prefix, 0) == 0) ++n;
    }
    return n;
  }

  core::Settings saved_ = core::settings();
  testsupport::TempDir dir_;
  std::unique_ptr<standin::StandinService> service_;
  std::unique_ptr<standin::StandinObjectStore> store_;
};

}  // namespace filestest
