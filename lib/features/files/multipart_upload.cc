// The resumable upload: initiate, parts in parallel, complete in part order; abort on
// failure, on cancel and when the upload is dropped half-way.
#include <openssl/evp.h>

#include <chrono>
#include <vector>

#include "core/async/completer.h"
#include "core/async/race.h"
#include "core/async/task_scope.h"
#include "core/async/worker.h"
#include "core/log/log.h"
#include "core/text/json_text.h"
#include "core/text/utf8.h"
#include "features/files/object_store_error.h"
#include "features/files/object_store_token.h"
#include "features/files/object_store_upload.h"

namespace files::detail {

namespace {

constexpr auto kAbortTimeout = std::chrono::seconds(10);
constexpr const char* kPartFailed = "另一分片上传失败";

struct Part {
  std::string bytes;
  std::string md5;
};

std::string md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 0x0f];
  }
  return out;
}

std::string stringField(const nlohmann::json& doc, const char* name) {
  auto it = doc.find(name);
  return (it != doc.end() && it->is_string()) ? it->get<std::string>() : "";
}

// What the part workers share.
struct PartRun {
  UploadTarget target;
  std::string uploadUrl;  // .../uploads/<uploadId>
  std::string auth;
  std::int64_t partSize = 0;
  int partCount = 0;
  // The next part number to claim, counted from 1. Workers take it and raise it with no lock, so
  // they must all resume on one thread; only the read job leaves it.
  int next = 1;
  // Resized to partCount before any worker starts, then filled by part number, so it is in part
  // order whichever part finishes first.
  std::vector<std::string> etags;
  // The first failure; once set, it also keeps workers from claiming further parts.
  std::exception_ptr error;
  int workersLeft = 0;
  core::Completer<void> done;
  core::CancelToken stop;  // cancelled by the put's token or by the first failed part
  std::shared_ptr<SentBytes> sent;
};

// Claims part numbers until they run out, a part fails or the run is stopped. Failures are stored
// in the run instead of leaving the task, and multipartUpload reads them after `done`.
core::Task<void> partWorker(std::shared_ptr<PartRun> run) {
  try {
    while (!run->error && !run->stop.isCancelled()) {
      const int number = run->next++;
      if (number > run->partCount) break;
      // With 4 MiB parts and a 10 MiB file, part 3 starts at 8 MiB and min(4, 10 - 8) gives it the
      // last 2 MiB.
      const std::int64_t offset = (number - 1) * run->partSize;
      const std::int64_t length = std::min(run->partSize, run->target.size - offset);
      // Reading and hashing both happen on the worker. The job owns copies of all it needs, so it
      // does not depend on this frame still being there.
      auto readJob = [path = run->target.path, offset, length] {
        Part part{readFileRange(path, offset, length), {}};
        part.md5 = md5Hex(part.bytes);
        return part;
      };
      Part part = co_await core::runOnWorker(std::move(readJob));
      // The read job knows nothing of the token, so a stop during the read is noticed here, before
      // a request is built.
      run->stop.throwIfCancelled();

      StoreRequest request;
      request.method = "PUT";
      request.url = run->uploadUrl + "/" + std::to_string(number);
      request.headers = {{"Authorization", run->auth}, {"Content-MD5", part.md5}};
      request.contentType = "application/octet-stream";
      request.body = bytesOf(std::move(part.bytes));
      request.onBodyWritten = [sent = run->sent](std::int64_t n) { sent->add(n); };
      StoreResponse response = co_await sendToStore(std::move(request), run->stop);
      const std::string what = "part " + std::to_string(number);
      nlohmann::json answer = answerObject(what, response);
      const std::string md5 = stringField(answer, "md5");
      // The digest is compared only when the answer carries one; a missing "md5" is not an error,
      // while a missing etag is, because the completion request has to list it.
      if (!md5.empty() && md5 != part.md5) throw ObjectStoreError(what + " arrived damaged");
      const std::string etag = stringField(answer, "etag");
      if (etag.empty()) throw ObjectStoreError("the store gave " + what + " no etag");
      run->etags[static_cast<std::size_t>(number - 1)] = etag;
    }
  } catch (...) {
    // Cancelling `stop` makes the other workers throw as well; keeping only the first exception
    // preserves the real cause.
    if (!run->error) run->error = std::current_exception();
    run->stop.cancel(kPartFailed);
  }
  // Outside the try block, so a failed worker counts down too. Otherwise `done` would never
  // complete and multipartUpload would wait for ever.
  if (--run->workersLeft == 0) run->done.complete();
}

// Takes its strings by value because the detached call from AbortGuard outlives the guard. A
// refused or failed abort is only logged, so it cannot replace the error that led to it.
core::Task<void> sendAbort(std::string url, std::string auth) {
  StoreRequest request;
  request.method = "DELETE";
  request.url = std::move(url);
  request.headers = {{"Authorization", std::move(auth)}};
  try {
    // Uses no cancel token, since a cancelled put still has to get its abort out; the timeout
    // bounds the wait instead.
    auto send = sendToStore(std::move(request), core::CancelToken::none());
    StoreResponse response = co_await core::withTimeout(std::move(send), kAbortTimeout);
    if (response.status < 200 || response.status > 299) {
      core::appLog("[upload] abort answered HTTP " + std::to_string(response.status));
    }
  } catch (const std::exception& e) {
    core::appLog(std::string("[upload] abort failed: ") + e.what());
  }
}

// Aborts the started upload unless disarmed: covers a frame destroyed half-way, where no
// code after a suspension runs.
class AbortGuard {
 public:
  AbortGuard(std::string url, std::string auth) : url_(std::move(url)), auth_(std::move(auth)) {}
  // A copy would send a second abort for the same upload.
  AbortGuard(const AbortGuard&) = delete;
  AbortGuard& operator=(const AbortGuard&) = delete;
  ~AbortGuard() {
    if (armed_) sendAbort(url_, auth_).detach();
  }
  void disarm() { armed_ = false; }

 private:
  std::string url_;
  std::string auth_;
  bool armed_ = true;
};

}  // namespace

core::Task<nlohmann::json> multipartUpload(UploadTarget target, PutOptions options,
                                           std::shared_ptr<SentBytes> sent,
                                           core::CancelToken cancel) {
  // Rounds up: 10 MiB in 4 MiB parts gives 3. putFile comes here only when the size exceeds
  // partSize, so there are at least two parts; with none, no worker would ever complete `done`.
  const std::int64_t partCount64 = (target.size + options.partSize - 1) / options.partSize;
  if (partCount64 > kMaxParts) throw ObjectStoreError("the file needs more parts than allowed");
  // Base64url has no slash, so a key such as "a/b" stays one path segment.
  const std::string objectName = target.key.empty() ? "~" : base64UrlEncode(target.key);
  const std::string uploadsUrl =
      target.host + "/buckets/" + target.bucket + "/objects/" + objectName + "/uploads";
  const std::string auth = "UpToken " + target.token;

  StoreRequest initiate;
  initiate.method = "POST";
  initiate.url = uploadsUrl;
  initiate.headers = {{"Authorization", auth}};
  StoreResponse initiated = co_await sendToStore(std::move(initiate), cancel);
  const std::string uploadId = stringField(answerObject("the upload start", initiated), "uploadId");
  if (uploadId.empty()) throw ObjectStoreError("the store gave the upload no id");

  auto run = std::make_shared<PartRun>();
  run->uploadUrl = uploadsUrl + "/" + uploadId;
  // Armed as soon as the upload has an address, before the next suspension.
  AbortGuard guard(run->uploadUrl, auth);
  run->target = target;
  run->auth = auth;
  run->partSize = options.partSize;
  run->partCount = static_cast<int>(partCount64);
  run->etags.resize(static_cast<std::size_t>(run->partCount));
  run->sent = sent;
  // Weak, so the callback does not keep the run alive and a late cancel finds nothing to do. The
  // link goes one way: a failed part stops the run but leaves the caller's token alone.
  std::weak_ptr<PartRun> weakRun = run;
  core::CancelRegistration linked = cancel.onCancel([weakRun](const std::string& reason) {
    if (auto r = weakRun.lock()) r->stop.cancel(reason);
  });

  // Failures are carried in a variable because co_await is not allowed inside a catch block, and
  // the abort has to be awaited.
  std::exception_ptr failure;
  {
    core::TaskScope workers;
    core::Task<void> allDone = run->done.task();
    run->workersLeft = std::min(options.maxPartsInFlight, run->partCount);
    // A copy for the loop bound, as workers lower workersLeft themselves.
    const int workerCount = run->workersLeft;
    for (int i = 0; i < workerCount; ++i) workers.spawn(partWorker(run));
    co_await std::move(allDone);
    failure = run->error;
  }

  nlohmann::json answer;
  if (!failure) {
    try {
      nlohmann::json parts = nlohmann::json::array();
      for (int i = 0; i < run->partCount; ++i) {
        parts.push_back({{"partNumber", i + 1}, {"etag", run->etags[static_cast<std::size_t>(i)]}});
      }
      nlohmann::json body = {{"parts", std::move(parts)},
                             {"fname", core::fileDisplayName(target.path)}};
      StoreRequest complete;
      complete.method = "POST";
      complete.url = run->uploadUrl;
      complete.headers = {{"Authorization", auth}};
      complete.contentType = "application/json";
      complete.body = bytesOf(core::dumpJson(body));
      StoreResponse completed = co_await sendToStore(std::move(complete), cancel);
      answer = answerObject("the upload completion", completed);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // From here the guard must stay quiet: a finished upload needs no abort, and a failed one is
  // aborted explicitly below, before the caller sees the original error.
  guard.disarm();
  if (failure) {
    co_await sendAbort(run->uploadUrl, auth);
    std::rethrow_exception(failure);
  }
  co_return answer;
}

}  // namespace files::detail
