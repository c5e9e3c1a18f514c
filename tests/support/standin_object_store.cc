/*
 * Runs an in-memory object store behind a test service and keeps what came in for the test to
 * inspect. The constructor opens the region query and the form upload; a resumable upload opens in
 * steps: a start reaches initiate, which registers the addresses of the new upload id, and
 * well-formed parts register further part addresses ahead of themselves. Both kinds of upload end
 * in store, which files the object under its key with its digests. One State holds everything; the
 * handlers reach it through weak pointers and answer 404 once the store is gone.
 */
#include "tests/support/standin_object_store.h"

#include <glib.h>
#include <libsoup/soup.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "tests/support/standin_codec.h"
#include "tests/support/standin_http.h"

namespace standin {

namespace {

// Content of exactly this size still counts as one block in contentHash.
constexpr std::size_t kHashBlock = 4 * 1024 * 1024;
// Checked at completion and not on arrival, because only the final list shows which part is the
// last and may be smaller.
constexpr std::int64_t kMinPartSize = 1024 * 1024;
constexpr int kMaxPartNumber = 10000;
// Part addresses are opened this far ahead of the highest part seen.
constexpr int kPartWindow = 64;
// Answered for a missing, malformed, expired or mismatching token.
constexpr int kBadToken = 401;
// Answered for an upload id that is unknown, completed or aborted.
constexpr int kNoSuchUpload = 612;

const char* const kTokenEndpoints[] = {"v1/misc/qiniu-token", "v1/misc/qiniu-token2",
                                       "v1/misc/qiniu-token-video", "v1/misc/qiniu-token-sticker"};

// Returns the raw digest bytes (16 for MD5, 20 for SHA-1), since contentHash and the token
// signature go on working with bytes; hex makes them printable.
std::string digest(const EVP_MD* md, const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, md, nullptr);
  return std::string(reinterpret_cast<const char*>(out), size);
}

// The loop variable is unsigned because a plain char may be negative from 0x80 up, which would
// index before the digits. The byte 0xaf gives "af".
std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0f];
  }
  return out;
}

Reply jsonReply(const nlohmann::json& body, int status = 200) {
  return Reply{status, "application/json", body.dump()};
}

// A part as it was accepted. The bytes wait here until complete joins them, and the etag is what
// the completion list must repeat.
struct PartData {
  std::string bytes;
  std::string md5;
  std::string etag;
};

// One resumable upload. Key and token are fixed by initiate, and later requests must carry the
// same token. A finished upload stays in the map, so late requests for it are refused.
struct Upload {
  std::string key;
  std::string token;
  std::map<int, PartData> parts;
  // Highest part number with a registered address. It never goes down, so openParts registers no
  // address twice.
  int registeredUpTo = 0;
  bool finished = false;
};

}  // namespace

// Must be owned by a shared_ptr: initiate and openParts take weak_from_this for their handlers,
// which would otherwise find no state and answer 404.
struct StandinObjectStore::State : std::enable_shared_from_this<State> {
  StandinService* service = nullptr;
  Options options;
  std::map<std::string, StoredObject> objects;
  std::vector<std::string> violations;
  std::map<std::string, Upload> uploads;
  std::set<std::string> expectedKeys;
  // Part number to the status it is refused with; an entry is used up by the first request it
  // refuses.
  std::map<int, int> failParts;
  int refusedPutStatus = 0;  // 0: puts are taken
  int forms = 0, initiated = 0, aborted = 0, completed = 0, partRequests = 0, maxInFlight = 0;
  // Left alone by reset, so an id, and with it the addresses registered for it, is not used a
  // second time.
  int nextUploadId = 1;
  // When each recent part's answer is due, in microseconds of the monotonic clock, earliest first.
  std::deque<gint64> partAnswerTimes;
  std::vector<int> partArrivals;

  Reply refuse(int status, const std::string& why) {
    violations.push_back(why);
    return jsonReply({{"error", why}}, status);
  }

  // The reason a token does not allow writing `key`, or "".
  std::string checkToken(const std::string& token, const std::string& key) const {
    // A token reads accessKey:signature:policy. The outer two colons split it, and a token with a
    // single colon has first equal to last and is malformed.
    const auto first = token.find(':');
    const auto last = token.rfind(':');
    if (first == std::string::npos || last == first) return "malformed token";
    if (token.substr(0, first) != options.accessKey) return "unknown access key";
    const std::string encodedPolicy = token.substr(last + 1);
    const std::string sign = token.substr(first + 1, last - first - 1);
    // The signature covers the policy in its encoded form, so it is compared before anything is
    // decoded.
    if (sign != base64Url(hmac(EVP_sha1(), options.secretKey, encodedPolicy)))
      return "bad token signature";
    // With exceptions off, text that is not JSON parses to a discarded value, which fails
    // is_object and ends as a token without scope.
    const auto policy = nlohmann::json::parse(unBase64Url(encodedPolicy), nullptr, false);
    if (!policy.is_object() || !policy.contains("scope") || !policy["scope"].is_string()) {
      return "token has no scope";
    }
    // The deadline is in whole Unix seconds, and a token still passes during the very second it
    // names.
    if (!policy.contains("deadline") || !policy["deadline"].is_number_integer() ||
        policy["deadline"].get<std::int64_t>() < g_get_real_time() / G_USEC_PER_SEC) {
      return "token expired";
    }
    const std::string scope = policy["scope"].get<std::string>();
    // The scope is "bucket" or "bucket:key". Without a colon, substr takes the whole text as the
    // bucket and any key passes; with one, only the first colon splits, so a key may itself
    // contain colons.
    const auto colon = scope.find(':');
    if (scope.substr(0, colon) != options.bucket) return "token is for another bucket";
    if (colon != std::string::npos && scope.substr(colon + 1) != key) {
      return "key doesn't match with scope";
    }
    return "";
  }

  // Returns "" when the header is absent or has another scheme. checkToken then reports a
  // malformed token at the start of an upload, and openUpload reports another token on later
  // requests.
  std::string upToken(const RecordedRequest& request) const {
    const std::string header = request.header("authorization");
    const std::string prefix = "UpToken ";
    return header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : "";
  }

  // The digests are taken before the bytes are moved away. Without keepBytes the object keeps
  // size, md5 and hash but has empty bytes. An object already under this key is replaced.
  void store(const std::string& key, std::string bytes, bool viaForm) {
    StoredObject object;
    object.size = static_cast<std::int64_t>(bytes.size());
    object.md5 = hex(digest(EVP_md5(), bytes));
    object.hash = StandinObjectStore::contentHash(bytes);
    object.viaForm = viaForm;
    if (options.keepBytes) object.bytes = std::move(bytes);
    objects[key] = std::move(object);
  }

  // Call it after store: at() throws for a key that holds no object.
  nlohmann::json storedAnswer(const std::string& key) const {
    const StoredObject& o = objects.at(key);
    return {{"key", key}, {"hash", o.hash}, {"fsize", o.size}};
  }

  // The key is encoded so that a slash in it does not split the path into more segments;
  // acceptAnyKey decodes it again.
  std::string uploadsPath(const std::string& key) const {
    return "buckets/" + options.bucket + "/objects/" + base64Url(key) + "/uploads";
  }

  Reply regionQuery(const RecordedRequest& request) {
    GHashTable* query = soup_form_decode(request.query.c_str());
    auto get = [query](const char* name) {
      const char* v = static_cast<const char*>(g_hash_table_lookup(query, name));
      return std::string(v ? v : "");
    };
    // The values are copied into strings before the table is released, because lookups return
    // pointers into it. A missing parameter reads as "".
    const std::string ak = get("ak");
    const std::string bucket = get("bucket");
    g_hash_table_unref(query);
    if (ak != options.accessKey || bucket != options.bucket) {
      return refuse(kBadRequest, "region query for an unknown bucket");
    }
    const std::string host = service->baseUrl().substr(0, service->baseUrl().size() - 1);
    nlohmann::json region = {{"region", "standin"},
                             {"ttl", 86400},
                             {"up", {{"domains", {host}}}},
                             {"io", {{"domains", {host}}}}};
    return jsonReply({{"hosts", {region}}});
  }

  // A refused put is the store's answer, not a broken protocol: no violation.
  std::optional<Reply> refusedPut() const {
    if (refusedPutStatus == 0) return std::nullopt;
    return jsonReply({{"error", "upload refused"}}, refusedPutStatus);
  }

  // Gathers the form's fields by name, then checks token, file, key and the token's scope in that
  // order. Nothing is counted or stored until all of them pass, so a refused form leaves only its
  // violation.
  Reply formUpload(const RecordedRequest& request) {
    if (auto refused = refusedPut()) return *refused;
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST);
    soup_message_headers_append(headers, "Content-Type", request.header("content-type").c_str());
    // libsoup looks for the end of each part's headers with strstr, which runs on to a NUL
    // byte: a body without one is read past its end. The string's own terminator, just past
    // the bytes handed over, stops it there. The form is freed before the request is.
    GBytes* body = g_bytes_new_static(request.body.c_str(), request.body.size());
    SoupMultipart* form = soup_multipart_new_from_message(headers, body);
    g_bytes_unref(body);
    soup_message_headers_unref(headers);
    if (!form) return refuse(kBadRequest, "form upload is not multipart/form-data");
    std::map<std::string, std::string> fields;
    bool fileNamed = false;
    for (int i = 0; i < soup_multipart_get_length(form); ++i) {
      SoupMessageHeaders* partHeaders = nullptr;
      GBytes* partBody = nullptr;
      if (!soup_multipart_get_part(form, i, &partHeaders, &partBody)) continue;
      char* disposition = nullptr;
      GHashTable* params = nullptr;
      // The disposition and its parameter table are handed over only when this succeeds, so they
      // are freed inside the branch.
      if (soup_message_headers_get_content_disposition(partHeaders, &disposition, &params)) {
        const char* name = static_cast<const char*>(g_hash_table_lookup(params, "name"));
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(partBody, &size));
        // Copied because both the name and the data belong to objects freed below. The explicit
        // size keeps NUL bytes in binary files, and a repeated field name keeps its last value.
        if (name) fields[name] = std::string(data ? data : "", size);
        // A plain text field called "file" is not enough: the part must carry a filename as well.
        if (name && std::string(name) == "file" && g_hash_table_lookup(params, "filename")) {
          fileNamed = true;
        }
        g_free(disposition);
        g_hash_table_destroy(params);
      }
    }
    soup_multipart_free(form);
    if (!fields.count("token")) return refuse(kBadToken, "form upload without token");
    if (!fields.count("file") || !fileNamed) return refuse(kBadRequest, "form upload without file");
    if (!fields.count("key")) return refuse(kBadRequest, "form upload without key");
    const std::string key = fields["key"];
    if (auto why = checkToken(fields["token"], key); !why.empty()) return refuse(kBadToken, why);
    ++forms;
    store(key, std::move(fields["file"]), true);
    return jsonReply(storedAnswer(key));
  }

  void openParts(const std::string& uploadId, int upTo);

  // Starts a resumable upload for a key. The token is checked against the key here once; later
  // requests are only compared with this token.
  Reply initiate(const std::string& key, const RecordedRequest& request) {
    if (auto refused = refusedPut()) return *refused;
    const std::string token = upToken(request);
    if (auto why = checkToken(token, key); !why.empty()) return refuse(kBadToken, why);
    const std::string uploadId = "standin-upload-" + std::to_string(nextUploadId++);
    uploads[uploadId] = Upload{key, token, {}, 0, false};
    ++initiated;
    std::weak_ptr<State> weak = weak_from_this();
    const std::string path = uploadsPath(key) + "/" + uploadId;
    // The upload must be in the map and its addresses registered before the answer leaves, since
    // the client may use the id as soon as it has it.
    service->on("POST", path, [weak, uploadId](const RecordedRequest& r) {
      auto s = weak.lock();
      return s ? s->complete(uploadId, r) : Reply{404, "text/plain", ""};
    });
    service->on("DELETE", path, [weak, uploadId](const RecordedRequest& r) {
      auto s = weak.lock();
      return s ? s->abort(uploadId, r) : Reply{404, "text/plain", ""};
    });
    openParts(uploadId, kPartWindow);
    return jsonReply(
        {{"uploadId", uploadId}, {"expireAt", g_get_real_time() / G_USEC_PER_SEC + 86400}});
  }

  // Finds an unfinished upload and checks the request's token against the one it was started with.
  // On null, refusal holds the answer to send and the violation is already recorded. The pointer
  // stays good while other uploads are added, because map nodes do not move.
  Upload* openUpload(const std::string& uploadId, const RecordedRequest& request, Reply* refusal) {
    auto it = uploads.find(uploadId);
    if (it == uploads.end() || it->second.finished) {
      *refusal = refuse(kNoSuchUpload, "no such upload: " + uploadId);
      return nullptr;
    }
    if (upToken(request) != it->second.token) {
      *refusal = refuse(kBadToken, "part request with another token");
      return nullptr;
    }
    return &it->second;
  }

  // Takes one part. Count and arrival are recorded before any check, so refused requests show up
  // in partRequests and partArrivals too.
  Reply part(const std::string& uploadId, int number, const RecordedRequest& request) {
    ++partRequests;
    partArrivals.push_back(number);
    const gint64 now = g_get_monotonic_time();
    while (!partAnswerTimes.empty() && partAnswerTimes.front() <= now) partAnswerTimes.pop_front();
    // Times still ahead are the parts in flight. With a delay of 200 ms, arrivals at 0, 50 and 120
    // ms are due at 200, 250 and 320, which makes three; one at 210 ms first drops the 200 and
    // makes three again.
    partAnswerTimes.push_back(now + options.partDelay.count() * 1000);
    // The loop above stops at the first time still ahead, so the earliest must be in front.
    std::sort(partAnswerTimes.begin(), partAnswerTimes.end());
    maxInFlight = std::max(maxInFlight, static_cast<int>(partAnswerTimes.size()));

    Reply refusal;
    Upload* upload = openUpload(uploadId, request, &refusal);
    if (!upload) return refusal;
    if (number < 1 || number > kMaxPartNumber) return refuse(kBadRequest, "bad part number");
    if (request.body.empty()) return refuse(kBadRequest, "empty part");
    const std::string md5 = hex(digest(EVP_md5(), request.body));
    // The header is optional; when present it must be the lower-case hexadecimal digest, not
    // Base64.
    const std::string claimed = request.header("content-md5");
    if (!claimed.empty() && claimed != md5) return refuse(kBadRequest, "part md5 mismatch");
    // Moves the window along: part 30 opens addresses up to 94. This comes before the planned
    // failure, so a part refused by the test widens it as well.
    openParts(uploadId, number + kPartWindow);
    if (auto it = failParts.find(number); it != failParts.end()) {
      const int status = it->second;
      // Removed before answering, so a retry of the same part goes through. The part is not stored
      // and no violation is recorded.
      failParts.erase(it);
      return jsonReply({{"error", "part refused by the test"}}, status);
    }
    // The number makes equal bytes in two parts differ in etag. Sending a part again with other
    // bytes replaces its etag, and the earlier one no longer passes at completion.
    const std::string etag = "etag-" + std::to_string(number) + "-" + md5;
    upload->parts[number] = PartData{request.body, md5, etag};
    Reply reply = jsonReply({{"etag", etag}, {"md5", md5}});
    reply.delay = options.partDelay;
    return reply;
  }

  // Checks the client's part list against what was uploaded while joining the bytes. The upload is
  // marked finished only after every check, so a refused completion leaves it open for another
  // try.
  Reply complete(const std::string& uploadId, const RecordedRequest& request) {
    Reply refusal;
    Upload* upload = openUpload(uploadId, request, &refusal);
    if (!upload) return refusal;
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("parts") || !body["parts"].is_array() ||
        body["parts"].empty()) {
      return refuse(kBadRequest, "completion without parts");
    }
    int previous = 0;
    std::string bytes;
    std::int64_t firstSize = -1;
    const auto& parts = body["parts"];
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const auto& p = parts[i];
      if (!p.is_object() || !p.contains("partNumber") || !p["partNumber"].is_number_integer() ||
          !p.contains("etag") || !p["etag"].is_string()) {
        return refuse(kBadRequest, "malformed part entry");
      }
      const int number = p["partNumber"].get<int>();
      // Starting from 0, this refuses zero and negative numbers as well as repeated ones. Gaps are
      // allowed: 1, 3, 7 passes.
      if (number <= previous) return refuse(kBadRequest, "parts not in ascending order");
      previous = number;
      auto it = upload->parts.find(number);
      if (it == upload->parts.end()) return refuse(kBadRequest, "part never uploaded");
      if (it->second.etag != p["etag"].get<std::string>()) return refuse(kBadRequest, "bad etag");
      const auto size = static_cast<std::int64_t>(it->second.bytes.size());
      const bool last = i + 1 == parts.size();
      if (!last && size < kMinPartSize) return refuse(kBadRequest, "part smaller than 1 MiB");
      if (firstSize < 0) firstSize = size;
      // The first listed part sets the size; the others must match it, and only the last may be
      // smaller. Sizes of 4, 4 and 1 MiB pass, while 4, 2, 1 fails at the second and 4, 4, 5 at
      // the third.
      if ((!last && size != firstSize) || size > firstSize) {
        return refuse(kBadRequest, "parts of uneven size");
      }
      bytes += it->second.bytes;
    }
    // The listed parts are distinct and were all found, so equal counts mean that no uploaded part
    // was left out.
    if (parts.size() != upload->parts.size())
      return refuse(kBadRequest, "uploaded part not listed");
    upload->finished = true;
    ++completed;
    const std::string key = upload->key;
    store(key, std::move(bytes), false);
    return jsonReply(storedAnswer(key));
  }

  // Drops the parts to free their bytes but keeps the entry as finished, so a second abort or a
  // late part is answered as no such upload.
  Reply abort(const std::string& uploadId, const RecordedRequest& request) {
    Reply refusal;
    Upload* upload = openUpload(uploadId, request, &refusal);
    if (!upload) return refusal;
    upload->finished = true;
    upload->parts.clear();
    ++aborted;
    return jsonReply(nlohmann::json::object());
  }
};

// Registers the PUT addresses from the last registered number up to upTo, capped at the highest
// part number; it does nothing if they are already open. The upload must be in the map, as at()
// throws otherwise.
void StandinObjectStore::State::openParts(const std::string& uploadId, int upTo) {
  Upload& upload = uploads.at(uploadId);
  upTo = std::min(upTo, kMaxPartNumber);
  std::weak_ptr<State> weak = weak_from_this();
  const std::string base = uploadsPath(upload.key) + "/" + uploadId + "/";
  for (int n = upload.registeredUpTo + 1; n <= upTo; ++n) {
    service->on("PUT", base + std::to_string(n), [weak, uploadId, n](const RecordedRequest& r) {
      auto s = weak.lock();
      return s ? s->part(uploadId, n, r) : Reply{404, "text/plain", ""};
    });
  }
  // upTo can lie below what is open: after part 30 opened up to 94, a late part 3 asks only for
  // 67.
  upload.registeredUpTo = std::max(upload.registeredUpTo, upTo);
}

StandinObjectStore::StandinObjectStore(StandinService& service)
    : StandinObjectStore(service, Options{}) {}

// The service is kept as a plain pointer, so it must stay alive for as long as the store is used.
StandinObjectStore::StandinObjectStore(StandinService& service, Options options)
    : state_(std::make_shared<State>()) {
  state_->service = &service;
  state_->options = std::move(options);
  std::weak_ptr<State> weak = state_;
  service.on("GET", "v4/query", [weak](const RecordedRequest& r) {
    auto s = weak.lock();
    return s ? s->regionQuery(r) : Reply{404, "text/plain", ""};
  });
  // Form uploads are posted to the root of the host, hence the empty path.
  service.on("POST", "", [weak](const RecordedRequest& r) {
    auto s = weak.lock();
    return s ? s->formUpload(r) : Reply{404, "text/plain", ""};
  });
}

StandinObjectStore::~StandinObjectStore() = default;

std::string StandinObjectStore::uploadHost() const {
  const std::string base = state_->service->baseUrl();
  return base.substr(0, base.size() - 1);
}

std::string StandinObjectStore::regionHost() const { return uploadHost(); }

// Builds what checkToken takes apart: the policy is encoded first and the encoded text is signed.
// Without scopeKey the token fits any key of the bucket; a negative lifetime gives one that has
// already expired.
std::string StandinObjectStore::makeToken(const std::optional<std::string>& scopeKey,
                                          std::chrono::seconds lifetime) const {
  const auto& o = state_->options;
  nlohmann::json policy = {
      {"scope", scopeKey ? o.bucket + ":" + *scopeKey : o.bucket},
      {"deadline", g_get_real_time() / G_USEC_PER_SEC + lifetime.count()},
      {"returnBody", R"json({"key":"$(key)","hash":"$(etag)","fsize":$(fsize)})json"}};
  const std::string encoded = base64Url(policy.dump());
  return o.accessKey + ":" + base64Url(hmac(EVP_sha1(), o.secretKey, encoded)) + ":" + encoded;
}

// The token is made once, here, and shared by all the endpoints, so its hour runs from this call
// and not from each request.
void StandinObjectStore::serveTokenEndpoints() {
  const nlohmann::json data = {{"token", makeToken()}};
  for (const char* path : kTokenEndpoints) state_->service->onJson("GET", path, data);
}

// Calling it again for a known key does nothing, so the address gets one handler.
void StandinObjectStore::expectKey(const std::string& key) {
  if (!state_->expectedKeys.insert(key).second) return;
  std::weak_ptr<State> weak = state_;
  state_->service->on("POST", state_->uploadsPath(key), [weak, key](const RecordedRequest& r) {
    auto s = weak.lock();
    return s ? s->initiate(key, r) : Reply{404, "text/plain", ""};
  });
}

void StandinObjectStore::acceptAnyKey() {
  std::weak_ptr<State> weak = state_;
  const std::string objects = "buckets/" + state_->options.bucket + "/objects/";
  state_->service->onPrefix("POST", objects, [weak, objects](const RecordedRequest& r) {
    auto s = weak.lock();
    constexpr std::string_view kUploads = "/uploads";
    // What follows the prefix is the encoded key and "/uploads"; other POST addresses under it
    // that land here get a 404 without a violation.
    const std::string rest = r.path.substr(objects.size());
    if (!s || !rest.ends_with(kUploads)) return Reply{404, "text/plain", ""};
    return s->initiate(unBase64Url(rest.substr(0, rest.size() - kUploads.size())), r);
  });
}

// Objects are looked up at request time, so those stored after this call are served too. Without
// keepBytes the body is empty.
void StandinObjectStore::serveObjects(const std::string& prefix) {
  std::weak_ptr<State> weak = state_;
  state_->service->onPrefix("GET", prefix, [weak, prefix](const RecordedRequest& r) {
    auto s = weak.lock();
    if (!s) return Reply{404, "text/plain", ""};
    const auto found = s->objects.find(r.path.substr(prefix.size()));
    if (found == s->objects.end()) return Reply{404, "text/plain", ""};
    return Reply{200, "application/octet-stream", found->second.bytes};
  });
}

// Status 0 is the mark for taking puts, so pass a real one when refusing. Uploads already started
// can still send parts and complete.
void StandinObjectStore::refusePuts(bool refuse, int status) {
  state_->refusedPutStatus = refuse ? status : 0;
}

// Waits for the first otherwise valid part with this number, in whichever upload it comes; a
// second call for the number replaces the status.
void StandinObjectStore::failPart(int partNumber, int status) {
  state_->failParts[partNumber] = status;
}

const std::map<std::string, StoredObject>& StandinObjectStore::objects() const {
  return state_->objects;
}
const std::vector<std::string>& StandinObjectStore::violations() const {
  return state_->violations;
}
int StandinObjectStore::formUploads() const { return state_->forms; }
int StandinObjectStore::initiatedUploads() const { return state_->initiated; }
int StandinObjectStore::abortedUploads() const { return state_->aborted; }
int StandinObjectStore::completedUploads() const { return state_->completed; }
int StandinObjectStore::partRequests() const { return state_->partRequests; }
int StandinObjectStore::maxPartsInFlight() const { return state_->maxInFlight; }
const std::vector<int>& StandinObjectStore::partArrivals() const { return state_->partArrivals; }

// Clears results, not the setup: expected keys, planned part failures and refused puts stay.
// Upload entries stay because their addresses remain registered; one still open loses its parts
// and must send them again before completing.
void StandinObjectStore::reset() {
  auto& s = *state_;
  s.objects.clear();
  s.violations.clear();
  s.forms = s.initiated = s.aborted = s.completed = s.partRequests = s.maxInFlight = 0;
  s.partArrivals.clear();
  s.partAnswerTimes.clear();
  for (auto& [id, upload] : s.uploads) upload.parts.clear();
}

// Up to one block, the hash is 0x16 followed by the SHA-1 of the bytes; above that, 0x96 followed
// by the SHA-1 of the blocks' joined SHA-1s. 9 MiB makes blocks of 4, 4 and 1 MiB, so 60 digest
// bytes are hashed again. Either way 21 bytes are encoded, and empty content takes the first form.
std::string StandinObjectStore::contentHash(const std::string& bytes) {
  if (bytes.size() <= kHashBlock) return base64Url('\x16' + digest(EVP_sha1(), bytes));
  std::string blockDigests;
  for (std::size_t at = 0; at < bytes.size(); at += kHashBlock) {
    blockDigests += digest(EVP_sha1(), bytes.substr(at, kHashBlock));
  }
  return base64Url('\x96' + digest(EVP_sha1(), blockDigests));
}

}  // namespace standin
