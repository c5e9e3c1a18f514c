/*
 * Runs one file upload from token to result, and holds the file reading, progress and answer
 * checks that the upload code shares. putFile checks its options and token, takes the file's size
 * on a worker, resolves the host, then sends one form or several parts depending on that size.
 * Both ways report through the same SentBytes and return the store's JSON, from which the result
 * is built.
 */
#include "features/files/object_store_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/async/worker.h"
#include "core/text/json_text.h"
#include "features/files/object_store_error.h"
#include "features/files/object_store_region.h"
#include "features/files/object_store_token.h"
#include "features/files/object_store_upload.h"
#include "features/files/upload_key.h"

namespace files {

namespace detail {

namespace {
constexpr std::int64_t kProgressSteps = 1000;
}

void SentBytes::add(std::int64_t n) {
  sent_ += n;
  if (total_ <= 0) return;
  // Progress moves in thousandths: 500 of 2000 bytes is step 250, reported as 0.25. Capping at the
  // total keeps it at 1.0 or below, and an unchanged step is not reported again.
  const std::int64_t step = std::min(sent_, total_) * kProgressSteps / total_;
  if (step == lastStep_) return;
  lastStep_ = step;
  if (controller_) controller_->reportProgress(static_cast<double>(step) / kProgressSteps);
}

// Also the only report for an empty file, as add() returns early when the total is 0.
void SentBytes::finish() {
  lastStep_ = kProgressSteps;
  if (controller_) controller_->reportProgress(1.0);
}

std::string readFileRange(const std::string& path, std::int64_t offset, std::int64_t length) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileReadError(path, std::strerror(errno));
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::int64_t got = 0;
  int readErrno = 0;
  while (got < length) {
    // pread may return fewer bytes than asked, hence the loop. Its explicit offset and the
    // separate descriptor per call let parts be read in parallel.
    const ssize_t n = ::pread(fd, bytes.data() + got, static_cast<std::size_t>(length - got),
                              static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // Kept aside because close may overwrite errno.
    if (n < 0) readErrno = errno;
    // Zero means the file ended early; the length check below turns that into an error.
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  if (readErrno != 0) throw FileReadError(path, std::strerror(readErrno));
  if (got != length) throw FileReadError(path, "the file changed while it was uploaded");
  return bytes;
}

nlohmann::json answerObject(const std::string& what, const StoreResponse& response) {
  if (response.status < 200 || response.status > 299) throwStoreStatus(what, response);
  auto doc = core::parseJson(response.body);
  if (!doc.is_object()) {
    throw ObjectStoreError("the answer of " + what + " is not a JSON object", response.status);
  }
  return doc;
}

}  // namespace detail

namespace {

std::int64_t fileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw FileReadError(path, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw FileReadError(path, "not a regular file");
  return static_cast<std::int64_t>(info.st_size);
}

PutResult resultOf(nlohmann::json answer, const std::string& key, std::int64_t size) {
  PutResult result;
  // The store's own key wins; the requested one stands in when the answer names none.
  result.key =
      answer.contains("key") && answer["key"].is_string() ? answer["key"].get<std::string>() : key;
  if (answer.contains("hash") && answer["hash"].is_string()) {
    result.hash = answer["hash"].get<std::string>();
  }
  result.fsize = answer.contains("fsize") && answer["fsize"].is_number_integer()
                     ? answer["fsize"].get<std::int64_t>()
                     : size;
  result.response = std::move(answer);
  return result;
}

}  // namespace

core::Task<PutResult> putFile(std::string path, std::string key, std::string token,
                              PutOptions options) {
  // Also keeps the part count division in multipartUpload away from zero.
  if (options.partSize < kMinPartSize) throw ObjectStoreError("parts must be at least 1 MiB");
  if (options.maxPartsInFlight < 1) options.maxPartsInFlight = 1;
  const core::CancelToken cancel =
      options.controller ? options.controller->token() : core::CancelToken::none();
  UploadTokenInfo info = parseUploadToken(token);  // a bad token fails before any request

  auto statJob = [path] { return fileSize(path); };
  const std::int64_t size = co_await core::runOnWorker(std::move(statJob));
  // The stat job does not watch the token, so a cancel during it takes effect here.
  cancel.throwIfCancelled();
  std::string host = co_await uploadHostFor(info, cancel);

  detail::UploadTarget target{std::move(host), info.bucket, token, key, path, size};
  auto sent = std::make_shared<detail::SentBytes>(size, options.controller);
  nlohmann::json answer;
  // A file of exactly partSize still goes as one form; one byte more makes two parts.
  if (size <= options.partSize) {
    answer = co_await detail::formUpload(std::move(target), sent, cancel);
  } else {
    answer = co_await detail::multipartUpload(std::move(target), options, sent, cancel);
  }
  sent->finish();
  co_return resultOf(std::move(answer), key, size);
}

}  // namespace files
