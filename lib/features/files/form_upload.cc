// The form upload: one multipart/form-data POST of token, key and file.
#include <libsoup/soup.h>

#include "core/async/worker.h"
#include "core/text/utf8.h"
#include "features/files/object_store_upload.h"

namespace files::detail {

namespace {

constexpr const char* kFileType = "application/octet-stream";

}  // namespace

core::Task<nlohmann::json> formUpload(UploadTarget target, std::shared_ptr<SentBytes> sent,
                                      core::CancelToken cancel) {
  // At most one part's worth: small enough to hold whole.
  auto readJob = [path = target.path, size = target.size] { return readFileRange(path, 0, size); };
  std::string data = co_await core::runOnWorker(std::move(readJob));
  cancel.throwIfCancelled();

  SoupMultipart* form = soup_multipart_new(SOUP_FORM_MIME_TYPE_MULTIPART);
  soup_multipart_append_form_string(form, "token", target.token.c_str());
  soup_multipart_append_form_string(form, "key", target.key.c_str());
  std::shared_ptr<GBytes> file = bytesOf(std::move(data));
  const std::string name = core::fileDisplayName(target.path);
  soup_multipart_append_form_file(form, "file", name.c_str(), kFileType, file.get());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_MULTIPART);
  GBytes* body = nullptr;
  soup_multipart_to_message(form, headers, &body);
  StoreRequest request;
  request.method = "POST";
  request.url = target.host + "/";
  // The whole header value: it carries the boundary.
  const char* contentType = soup_message_headers_get_one(headers, "Content-Type");
  request.contentType = contentType ? contentType : "";
  request.body = std::shared_ptr<GBytes>(body, g_bytes_unref);
  sent->setTotal(static_cast<std::int64_t>(g_bytes_get_size(body)));
  request.onBodyWritten = [sent](std::int64_t n) { sent->add(n); };
  soup_message_headers_unref(headers);
  soup_multipart_free(form);

  StoreResponse response = co_await sendToStore(std::move(request), cancel);
  co_return answerObject("the form upload", response);
}

}  // namespace files::detail
