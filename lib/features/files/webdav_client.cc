/*
 * Speaks WebDAV over libsoup: lists a folder with PROPFIND and streams a file with GET into a
 * descriptor. Both operations build a message with newDavMessage, tie it to the caller's token
 * through a DavCancel, and put a time limit on the send and on the chunk reads. A listing is
 * collected whole and parsed into entries whose paths can be passed back to the client, which
 * escapes them again in urlOf. A download gathers chunks into batches and writes them on a worker.
 * Failures surface as exceptions; running operations hold their own reference to the session.
 */
#include "features/files/webdav_client.h"

#include <libsoup/soup.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "core/async/race.h"
#include "core/async/worker.h"
#include "core/files/unique_fd.h"
#include "core/imagecache/soup_stream.h"

namespace files {

namespace {

constexpr const char* kDavNamespace = "DAV:";
// Chunks are gathered up to 1 MiB before a worker is asked to write, so small network reads do not
// cost one thread hop apiece.
constexpr std::size_t kDavWriteBatch = 1024 * 1024;
constexpr guint kDavIdleSeconds = 30;
constexpr int kDavMultiStatus = 207;
// Asks for named properties instead of all of them. Entry names come from the href and not from
// displayname, because the path has to lead back to the same resource.
constexpr const char* kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop>"
    "<d:displayname/><d:resourcetype/><d:getcontentlength/><d:getcontenttype/>"
    "<d:getetag/><d:getlastmodified/>"
    "</d:prop></d:propfind>";

template <class T>
using DavPtr = core::GPtr<T>;
using DavErrorPtr = core::ErrorPtr;
using DavStream = core::SoupStreamOutcome;
using DavChunk = core::SoupChunkOutcome;

// One exchange's GCancellable: cancelled by the caller's token and when the exchange ends
// (a time-out destroys the waiting task, and the network work stops with it).
class DavCancel {
 public:
  explicit DavCancel(const core::CancelToken& token)
      : token_(token), cancellable_(g_cancellable_new(), core::GObjectUnref{}) {
    std::shared_ptr<GCancellable> c = cancellable_;
    // The callback shares ownership of the cancellable, so it stays valid whatever the lifetime of
    // this object.
    registration_ = token.onCancel([c](const std::string&) { g_cancellable_cancel(c.get()); });
  }
  ~DavCancel() {
    // Unregisters first, so a later cancel of the token no longer reaches a finished exchange. The
    // cancel that follows stops an operation still pending when the coroutine is destroyed early.
    registration_.reset();
    g_cancellable_cancel(cancellable_.get());
  }
  GCancellable* get() const { return cancellable_.get(); }
  // Turns a GError into this client's exceptions and never returns, so callers can use the value
  // right after their null check. Cancellation stays a separate type, Cancelled with the token's
  // reason, so that it is not reported as a network failure. A missing error matches neither test
  // and ends as "unknown error".
  [[noreturn]] void rethrow(const DavErrorPtr& error) const {
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      throw core::Cancelled(token_.reason().empty() ? "cancelled" : token_.reason());
    }
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
      throw WebdavError("request timed out");
    }
    throw WebdavError(error ? error->message : "unknown error");
  }

 private:
  core::CancelToken token_;
  std::shared_ptr<GCancellable> cancellable_;
  core::CancelRegistration registration_;
};

// The wait for the server, limited on core::clock(); TimedOut says "timed out".
template <class T>
core::Task<T> davLimited(core::Task<T> task) {
  // The limit covers one wait, not a whole transfer: the send and the chunk reads are wrapped
  // separately, so a long download may exceed it as long as data keeps arriving.
  const core::Clock::duration limit = kWebdavTimeout;
  auto limited = core::withTimeout(std::move(task), limit);
  co_return co_await std::move(limited);
}

bool isHttpScheme(const char* scheme) {
  return scheme && (g_ascii_strcasecmp(scheme, "http") == 0 ||
                    g_ascii_strcasecmp(scheme, "https") == 0);
}

// scheme://host:port of an absolute address, "" when it is none.
std::string originOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return "";
  std::string origin;
  if (isHttpScheme(g_uri_get_scheme(uri)) && g_uri_get_host(uri)) {
    gchar* lower = g_ascii_strdown(g_uri_get_scheme(uri), -1);
    const std::string scheme = lower;
    g_free(lower);
    int port = g_uri_get_port(uri);
    if (port < 0) port = scheme == "https" ? 443 : 80;
    gchar* host = g_ascii_strdown(g_uri_get_host(uri), -1);
    origin = scheme + "://" + host + ":" + std::to_string(port);
    g_free(host);
  }
  g_uri_unref(uri);
  return origin;
}

std::string resolveAgainst(const std::string& base, const std::string& location) {
  GError* error = nullptr;
  gchar* resolved = g_uri_resolve_relative(base.c_str(), location.c_str(), G_URI_FLAGS_NONE, &error);
  if (!resolved) {
    g_clear_error(&error);
    return "";
  }
  std::string out = resolved;
  g_free(resolved);
  return out;
}

std::string percentDecoded(const std::string& text) {
  gchar* decoded = g_uri_unescape_string(text.c_str(), nullptr);
  // A malformed escape such as "%zz" makes GLib return null; the text is then used undecoded.
  if (!decoded) return text;
  std::string out = decoded;
  g_free(decoded);
  return out;
}

// Compares the namespace address and not the prefix, since servers are free to write "D:", "d:" or
// a default namespace.
bool isDavElement(const xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         xmlStrcmp(node->ns->href, BAD_CAST kDavNamespace) == 0 &&
         xmlStrcmp(node->name, BAD_CAST name) == 0;
}

// Looks at direct children only and accepts a null parent, so lookups can be chained without
// checks in between.
const xmlNode* davChild(const xmlNode* parent, const char* name) {
  for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next) {
    if (isDavElement(c, name)) return c;
  }
  return nullptr;
}

std::string textOf(const xmlNode* node) {
  if (!node) return "";
  xmlChar* content = xmlNodeGetContent(node);
  std::string out = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return out;
}

// "HTTP/1.1 200 OK" -> 200.
int statusOfLine(const std::string& line) {
  const auto space = line.find(' ');
  if (space == std::string::npos) return 0;
  return std::atoi(line.c_str() + space + 1);
}

// `ok` becomes true only through a propstat with status 200 that holds a prop; until then the
// other fields keep their defaults.
struct DavResponse {
  std::string href;
  bool collection = false;
  std::int64_t size = 0;
  std::string etag;
  bool ok = false;
};

DavResponse readResponse(const xmlNode* response) {
  DavResponse out;
  out.href = textOf(davChild(response, "href"));
  // A response may carry its own status instead of propstats.
  if (const xmlNode* status = davChild(response, "status")) {
    // Returns with ok and collection still false, so parseWebdavListing skips such an entry, or
    // refuses the listing if it is the first one.
    if (statusOfLine(textOf(status)) != 200) return out;
  }
  for (const xmlNode* c = response->children; c; c = c->next) {
    if (!isDavElement(c, "propstat")) continue;
    // A server groups properties by outcome. With resourcetype under 200 and getetag under 404,
    // the second group is skipped and the entry stays usable with an empty etag.
    if (statusOfLine(textOf(davChild(c, "status"))) != 200) continue;
    const xmlNode* prop = davChild(c, "prop");
    if (!prop) continue;
    out.ok = true;
    if (const xmlNode* type = davChild(prop, "resourcetype")) {
      out.collection = davChild(type, "collection") != nullptr;
    }
    if (const xmlNode* length = davChild(prop, "getcontentlength")) {
      out.size = std::strtoll(textOf(length).c_str(), nullptr, 10);
    }
    if (const xmlNode* etag = davChild(prop, "getetag")) out.etag = textOf(etag);
  }
  return out;
}

// The last segment of an href (a full address or a path), decoded, without a trailing "/".
std::string nameOfHref(std::string href) {
  // Splits first and decodes last: "/dav/My%20Files/?x" is cut to "/dav/My%20Files", then to
  // "My%20Files", and gives "My Files". Decoding earlier would let an encoded "%2F" act as a
  // separator and hide it from the caller's check.
  const auto query = href.find_first_of("?#");
  if (query != std::string::npos) href.resize(query);
  while (!href.empty() && href.back() == '/') href.pop_back();
  const auto slash = href.rfind('/');
  return percentDecoded(slash == std::string::npos ? href : href.substr(slash + 1));
}

void writeAllToFd(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write() may take fewer bytes than offered, so the loop continues from `done`; an interrupted
    // call is simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw WebdavError(std::string("cannot write the file: ") + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

core::Task<void> writeDavBatch(std::shared_ptr<core::UniqueFd> file, std::string bytes) {
  // The job owns the bytes and a share of the descriptor, so both stay valid on the worker even if
  // the waiting coroutine is destroyed meanwhile.
  auto job = [file, bytes = std::move(bytes)] { writeAllToFd(file->get(), bytes); };
  co_await core::runOnWorker(std::move(job));
}

DavPtr<SoupMessage> newDavMessage(const char* method, const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!uri || !isHttpScheme(g_uri_get_scheme(uri))) {
    if (uri) g_uri_unref(uri);
    throw WebdavError("not an http or https address");
  }
  DavPtr<SoupMessage> message(soup_message_new_from_uri(method, uri));
  g_uri_unref(uri);
  // Redirects are ours to follow: the credentials must not travel with them elsewhere.
  soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
  return message;
}

}  // namespace

// Puts a "/" at both ends where it is missing: "a/b" becomes "/a/b/", and "" becomes "/".
std::string webdavFolderPath(const std::string& path) {
  std::string out = path;
  if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
  if (out.back() != '/') out.push_back('/');
  return out;
}

// `folder` must begin and end with "/", as webdavFolderPath returns it, because entry paths are
// made by plain joining: "/docs/" with the folder "My Files" gives "/docs/My Files/".
std::vector<WebdavEntry> parseWebdavListing(const std::string& body, const std::string& folder) {
  // No network, no entity expansion: the body is the server's.
  xmlDocPtr doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), "listing.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) throw WebdavError("the listing is not XML");
  // Frees the document on the throwing paths below as well.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> owner(doc, &xmlFreeDoc);
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (!isDavElement(root, "multistatus")) throw WebdavError("the listing is no multistatus");
  std::vector<WebdavEntry> entries;
  bool first = true;
  for (const xmlNode* c = root->children; c; c = c->next) {
    if (!isDavElement(c, "response")) continue;
    DavResponse response = readResponse(c);
    // The first response is taken to be the listed folder itself: it has to be a collection and is
    // not added to the entries. A folder without content therefore gives an empty vector, while a
    // multistatus without a response throws.
    if (first) {
      first = false;
      if (!response.collection) throw WebdavError("the listed path is not a folder");
      continue;
    }
    if (!response.ok) continue;
    WebdavEntry entry;
    entry.name = nameOfHref(response.href);
    // One segment of the listed folder: a name that decodes to a path ("..%2F..%2Fx") or to a
    // dot folder would lead the browser out of the folder it lists.
    if (entry.name.empty() || entry.name == "." || entry.name == ".." ||
        entry.name.find('/') != std::string::npos) {
      continue;
    }
    entry.isDirectory = response.collection;
    // The trailing "/" marks a folder in the path itself, and urlOf keeps it in the address.
    entry.path = folder + entry.name + (entry.isDirectory ? "/" : "");
    entry.size = entry.isDirectory ? 0 : response.size;
    entry.etag = response.etag;
    entries.push_back(std::move(entry));
  }
  if (first) throw WebdavError("the listing is empty");
  return entries;
}

WebdavClient::WebdavClient(std::string baseUrl, std::string userName, std::string password)
    : baseUrl_(std::move(baseUrl)) {
  // urlOf appends a path without a leading "/", so the base has to end with one.
  if (baseUrl_.empty() || baseUrl_.back() != '/') baseUrl_.push_back('/');
  const std::string pair = userName + ":" + password;
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
  authorization_ = std::string("Basic ") + encoded;
  g_free(encoded);
  SoupSession* session = soup_session_new();
  soup_session_set_idle_timeout(session, kDavIdleSeconds);
  // The authentication is the header above; libsoup's own manager would ask nobody.
  soup_session_remove_feature_by_type(session, SOUP_TYPE_AUTH_MANAGER);
  // The abort runs when the last holder lets go. Running operations hold a copy of the pointer, so
  // destroying the client does not break them off.
  session_ = std::shared_ptr<SoupSession>(session, [](SoupSession* s) {
    soup_session_abort(s);
    g_object_unref(s);
  });
}

WebdavClient::~WebdavClient() = default;

std::string WebdavClient::urlOf(const std::string& path) const {
  std::string joined;
  std::size_t start = 0;
  while (start < path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) {
      gchar* escaped = g_uri_escape_string(path.substr(start, slash - start).c_str(), nullptr, FALSE);
      if (!joined.empty()) joined.push_back('/');
      joined += escaped;
      g_free(escaped);
    }
    start = slash + 1;
  }
  if (!joined.empty() && path.back() == '/') joined.push_back('/');
  return baseUrl_ + joined;
}

core::Task<std::vector<WebdavEntry>> WebdavClient::listDirectory(std::string path,
                                                                 core::CancelToken token) {
  token.throwIfCancelled();
  const std::string folder = webdavFolderPath(path);
  DavPtr<SoupMessage> message = newDavMessage("PROPFIND", urlOf(folder));
  SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
  soup_message_headers_replace(headers, "Authorization", authorization_.c_str());
  // Depth 1 asks for the folder and its direct children, which is what the parser expects.
  soup_message_headers_replace(headers, "Depth", "1");
  GBytes* body = g_bytes_new_static(kPropfindBody, std::strlen(kPropfindBody));
  soup_message_set_request_body_from_bytes(message.get(), "application/xml; charset=utf-8", body);
  g_bytes_unref(body);
  std::shared_ptr<SoupSession> session = session_;  // the client may go while this waits
  DavCancel cancel(token);
  auto send = davLimited(core::sendForStream(session.get(), message.get(), cancel.get()));
  DavStream sent = co_await std::move(send);
  if (!sent.value) cancel.rethrow(sent.error);
  DavPtr<GInputStream> stream = std::move(sent.value);
  const int status = static_cast<int>(soup_message_get_status(message.get()));
  // Anything but 207 is an error, including a redirect, which is not followed for listings. The
  // status travels in the exception.
  if (status != kDavMultiStatus) throw WebdavError("HTTP status " + std::to_string(status), status);
  std::string text;
  for (;;) {
    auto read = davLimited(core::readStreamChunk(stream.get(), cancel.get()));
    DavChunk chunk = co_await std::move(read);
    if (!chunk.value) cancel.rethrow(chunk.error);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(chunk.value.get(), &size));
    // An empty chunk marks the end of the stream.
    if (size == 0) break;
    text.append(data, size);
  }
  co_return parseWebdavListing(text, folder);
}

// Streams one file into `fd` and returns the number of bytes received. An exception can leave part
// of the file written, so the caller has to discard the target in that case.
core::Task<std::int64_t> WebdavClient::readFileTo(std::string path, int fd,
                                                  WebdavProgress onProgress,
                                                  core::CancelToken token,
                                                  std::int64_t listedSize) {
  token.throwIfCancelled();
  // Works on a duplicate, so the caller may close its own descriptor while a write is still
  // running on the worker. Both share one file offset, so writing starts where `fd` currently
  // stands.
  const int copy = ::dup(fd);
  if (copy < 0) throw WebdavError("no file to write to");
  auto file = std::make_shared<core::UniqueFd>(copy);
  std::shared_ptr<SoupSession> session = session_;
  const std::string origin = originOf(baseUrl_);
  std::string url = urlOf(path);
  DavCancel cancel(token);
  DavPtr<SoupMessage> message;
  DavPtr<GInputStream> stream;
  int status = 0;
  // Follows at most one redirect. A 302 on the first attempt leads to a second request; another
  // 302 there leaves the loop and fails the check for 200.
  for (int attempt = 0; attempt < 2; ++attempt) {
    message = newDavMessage(SOUP_METHOD_GET, url);
    // Checked again for the redirected address: the header goes along only when scheme, host and
    // port equal those of the base address.
    if (originOf(url) == origin) {
      soup_message_headers_replace(soup_message_get_request_headers(message.get()),
                                   "Authorization", authorization_.c_str());
    }
    auto send = davLimited(core::sendForStream(session.get(), message.get(), cancel.get()));
    DavStream sent = co_await std::move(send);
    if (!sent.value) cancel.rethrow(sent.error);
    stream = std::move(sent.value);
    status = static_cast<int>(soup_message_get_status(message.get()));
    if (status < 300 || status > 399 || attempt == 1) break;
    const char* location =
        soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
    const std::string next = location ? resolveAgainst(url, location) : "";
    if (next.empty() || originOf(next).empty()) {
      throw WebdavError("redirect to an address that is not http or https", status);
    }
    url = next;
  }
  if (status != 200) throw WebdavError("HTTP status " + std::to_string(status), status);
  SoupMessageHeaders* response = soup_message_get_response_headers(message.get());
  // 0 stands for an unknown length, as with a chunked answer; onProgress receives it unchanged.
  const std::int64_t total =
      soup_message_headers_get_encoding(response) == SOUP_ENCODING_CONTENT_LENGTH
          ? static_cast<std::int64_t>(soup_message_headers_get_content_length(response))
          : 0;
  std::int64_t received = 0;
  std::string batch;
  for (;;) {
    auto read = davLimited(core::readStreamChunk(stream.get(), cancel.get()));
    DavChunk chunk = co_await std::move(read);
    if (!chunk.value) cancel.rethrow(chunk.error);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(chunk.value.get(), &size));
    if (size == 0) break;
    received += static_cast<std::int64_t>(size);
    batch.append(data, size);
    if (batch.size() >= kDavWriteBatch) {
      // Waiting for the write before reading on keeps the batches in order and holds memory to
      // about one batch. exchange() leaves `batch` empty and ready for use.
      auto write = writeDavBatch(file, std::exchange(batch, std::string()));
      co_await std::move(write);
      // The write does not watch the cancellable, so a cancel that came during it is noticed here.
      token.throwIfCancelled();
    }
    if (onProgress) onProgress(received, total);
  }
  // With a known length the count must match exactly. Without one, the size from the listing
  // serves as a lower bound: 900 bytes received of 1000 listed is an error, while 1100 is
  // accepted.
  if (total > 0 && received != total) throw WebdavError("the download was cut off");
  if (total == 0 && listedSize > 0 && received < listedSize) {
    throw WebdavError("the download was cut off before the listed size");
  }
  // Writes the remainder below 1 MiB, which for a small file is all of it; it comes after the
  // length checks, so a truncated download fails before this write.
  if (!batch.empty()) {
    auto write = writeDavBatch(file, std::move(batch));
    co_await std::move(write);
  }
  co_return received;
}

}  // namespace files
