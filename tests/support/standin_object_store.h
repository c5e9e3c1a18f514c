// The stand-in object store, on a StandinService: the region query, the form upload and
// the resumable upload (initiate, parts, complete, abort), each checking what it gets the
// way the real store does (the token's signature, deadline and scope, part numbers and
// sizes, the parts' order and etags at completion). A request that breaks the protocol is
// answered with an error and recorded in violations().
//
//   standin::StandinObjectStore store(service);
//   store.serveTokenEndpoints();          // v1/misc/qiniu-token* answer store tokens
//   store.expectKey("abc.png");           // resumable uploads name the key in the path
//   ... upload ...
//   EXPECT_TRUE(store.violations().empty());
//   store.objects().at("abc.png").md5;
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/standin_service.h"

namespace standin {

struct StoredObject {
  std::string bytes;  // kept only with Options::keepBytes
  std::int64_t size = 0;
  std::string md5;   // lower-case hexadecimal
  std::string hash;  // the store's content hash
  bool viaForm = false;
};

class StandinObjectStore {
 public:
  struct Options {
    std::string bucket = "larkbay-media";
    std::string accessKey = "standin-access-key";
    std::string secretKey = "standin-secret-key";
    // Parts are answered this late, so that parts sent together are seen together.
    std::chrono::milliseconds partDelay{0};
    bool keepBytes = true;
  };

  explicit StandinObjectStore(StandinService& service);
  StandinObjectStore(StandinService& service, Options options);
  ~StandinObjectStore();
  StandinObjectStore(const StandinObjectStore&) = delete;
  StandinObjectStore& operator=(const StandinObjectStore&) = delete;

  // "http://127.0.0.1:PORT", the upload host the region query names.
  std::string uploadHost() const;
  // The region service's address (the same server).
  std::string regionHost() const;

  // A token signed with the secret key, for the bucket or for one key in it.
  std::string makeToken(const std::optional<std::string>& scopeKey = std::nullopt,
                        std::chrono::seconds lifetime = std::chrono::hours(1)) const;
  // The service's upload-token endpoints answer {"token": makeToken()}.
  void serveTokenEndpoints();
  // Opens the resumable-upload address of a key (the stand-in matches exact paths).
  void expectKey(const std::string& key);
  // Resumable uploads of any key are accepted (a demo cannot know the keys in advance).
  void acceptAnyKey();
  // Serves the stored objects as a CDN: GET `prefix` + key answers the object's bytes.
  void serveObjects(const std::string& prefix);
  // The part with this number of the next resumable upload is answered with `status`.
  void failPart(int partNumber, int status = 500);
  // While on, every put (form upload or a resumable upload's start) is answered with
  // `status`; the token endpoints still answer.
  void refusePuts(bool refuse, int status = 403);

  const std::map<std::string, StoredObject>& objects() const;
  const std::vector<std::string>& violations() const;
  int formUploads() const;
  int initiatedUploads() const;
  int abortedUploads() const;
  int completedUploads() const;
  int partRequests() const;
  // The most parts seen at once between a part's arrival and its answer.
  int maxPartsInFlight() const;
  // Part numbers in the order their requests arrived, over all uploads.
  const std::vector<int>& partArrivals() const;
  // Forgets stored objects and counts (benchmarks between rounds).
  void reset();

  // The store's content hash of bytes: 4 MiB blocks, SHA-1, URL-safe Base64.
  static std::string contentHash(const std::string& bytes);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
