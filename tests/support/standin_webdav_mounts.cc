#include "tests/support/standin_webdav_mounts.h"

#include <glib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kDavAuthRequired = 401;
constexpr int kDavNotFound = 404;
constexpr int kDavMultiStatusCode = 207;

std::string mountBase64(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = encoded;
  g_free(encoded);
  return out;
}

std::string mountUnbase64(const std::string& text) {
  gsize length = 0;
  guchar* raw = g_base64_decode(text.c_str(), &length);
  // Built with the explicit length, because decoded bytes may contain zeros.
  std::string out(reinterpret_cast<const char*>(raw), length);
  g_free(raw);
  return out;
}

// Gives an empty string when the file cannot be opened, which decryptWithMountTestKey then turns
// into its own empty result.
std::string readPem(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

nlohmann::json mountBody(const RecordedRequest& request) {
  // With exceptions off, broken JSON gives a discarded value instead of a throw. That is no object
  // either, so callers can use value() with defaults on whatever arrives.
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  return body.is_object() ? body : nlohmann::json::object();
}

// Escapes each byte outside the unreserved set but keeps the slashes: "/a b/#note.txt" becomes
// "/a%20b/%23note.txt".
std::string davEscapePath(const std::string& path) {
  gchar* escaped = g_uri_escape_string(path.c_str(), "/", FALSE);
  std::string out = escaped;
  g_free(escaped);
  return out;
}

// One block whose last byte, 0, is no PKCS7 fill.
std::string badlyPadded(const std::string& key, const std::string& iv) {
  // The length is given because the string would otherwise end before the zero byte that makes the
  // padding invalid.
  const std::string block("fifteen bytes..\0", 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(32, '\0');
  int written = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                     reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  // With padding off, the 16 bytes come out as exactly one cipher block and no final call is
  // needed.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                    reinterpret_cast<const unsigned char*>(block.data()), 16);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(written));
  return mountBase64(out);
}

}  // namespace

std::string mountTestPublicKeyFile() { return STANDIN_MOUNT_PUBLIC_KEY; }
std::string mountTestPrivateKeyFile() { return STANDIN_MOUNT_PRIVATE_KEY; }

std::string decryptWithMountTestKey(const std::string& base64) {
  const std::string pem = readPem(mountTestPrivateKeyFile());
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  // Reached when the PEM text is missing or holds no readable private key.
  if (!key) return "";
  const std::string cipher = mountUnbase64(base64);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  std::string out;
  size_t length = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
  // The first decrypt call, without an output buffer, only reports the largest possible length.
  // The second writes the text and sets the real length, so out is sized twice: for a 2048-bit key
  // first to 256 bytes, then to 16 if an AES key was inside.
  if (ctx && EVP_PKEY_decrypt_init(ctx) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_decrypt(ctx, nullptr, &length, in, cipher.size()) == 1) {
    out.resize(length);
    if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &length, in,
                         cipher.size()) == 1) {
      out.resize(length);
    } else {
      out.clear();
    }
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  return out;
}

std::string aesCbcBase64(const std::string& plain, const std::string& key, const std::string& iv) {
  // A key or vector that did not decrypt arrives here empty, so the list then carries empty
  // passwords.
  if (key.size() != 16 || iv.size() != 16) return "";
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // PKCS7 adds 1 to 16 bytes, so 16 spare bytes are enough: 10 plain bytes become 16, and 16
  // become 32.
  std::string out(plain.size() + 16, '\0');
  int written = 0;
  int last = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                     reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                    reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  // Writes the padded last block behind what the update produced. For 10 plain bytes, written is 0
  // and last is 16.
  EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + written, &last);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(written + last));
  return mountBase64(out);
}

struct MountStandin::State {
  std::vector<StandinMount> mounts;
  // Stays above the ids in mounts, so a created mount never takes one that is in use.
  std::int64_t nextId = 1;
  std::string lastKey;
  std::string lastIv;
  // Optional rather than a plain number, so that 0 can be scripted as a code too.
  std::optional<int> refusedCode;
  std::string refusedMsg;
  std::optional<std::string> rawList;
  bool httpFailure = false;
  bool badPadding = false;

  // The four handlers ask this first and go on only when it is empty, so a scripted failure leaves
  // the mounts and the last key untouched. The HTTP failure wins over a refusal when both are set.
  std::optional<Reply> scripted() const {
    if (httpFailure) return Reply{.status = kServerError, .body = ""};
    if (refusedCode) {
      return Reply{.body = nlohmann::json{{"code", *refusedCode}, {"msg", refusedMsg}}.dump()};
    }
    return std::nullopt;
  }
  // The pointer leads into the vector and is good only until mounts are added or removed.
  StandinMount* find(std::int64_t id) {
    auto it = std::find_if(mounts.begin(), mounts.end(),
                           [id](const StandinMount& m) { return m.id == id; });
    return it == mounts.end() ? nullptr : &*it;
  }
};

MountStandin::MountStandin(StandinService& service) : state_(std::make_shared<State>()) {
  // A local copy for the lambdas to capture; capturing the member would capture this and tie the
  // handlers to the object's lifetime.
  auto state = state_;
  service.on("POST", kMountListEndpoint, [state](const RecordedRequest& request) {
    if (auto reply = state->scripted()) return *reply;
    const nlohmann::json body = mountBody(request);
    // Recorded before the raw answer is considered, so lastKey() and lastIv() follow the request
    // even when the list is scripted.
    state->lastKey = decryptWithMountTestKey(body.value("encryptKey", ""));
    state->lastIv = decryptWithMountTestKey(body.value("encryptIv", ""));
    if (state->rawList) return Reply{.body = *state->rawList};
    const std::string groupId = body.value("groupId", "");
    nlohmann::json list = nlohmann::json::array();
    for (const StandinMount& m : state->mounts) {
      if (m.groupId != groupId) continue;
      list.push_back({{"id", m.id},
                      {"groupId", m.groupId},
                      {"mountName", m.mountName},
                      {"webdavUrl", m.webdavUrl},
                      {"webdavUserName", m.webdavUserName},
                      {"webdavPassword", state->badPadding
                                             ? badlyPadded(state->lastKey, state->lastIv)
                                             : aesCbcBase64(m.webdavPassword, state->lastKey,
                                                            state->lastIv)},
                      {"webdavRootPath", m.webdavRootPath}});
    }
    return Reply{.body = jsonEnvelope({{"list", list}})};
  });
  service.on("POST", kMountCreateEndpoint, [state](const RecordedRequest& request) {
    if (auto reply = state->scripted()) return *reply;
    const nlohmann::json body = mountBody(request);
    // Missing fields become empty strings. The password is kept as it arrives, and the list
    // handler encrypts it on the way out.
    state->mounts.push_back({.id = state->nextId++,
                             .groupId = body.value("groupId", ""),
                             .mountName = body.value("mountName", ""),
                             .webdavUrl = body.value("webdavUrl", ""),
                             .webdavUserName = body.value("webdavUserName", ""),
                             .webdavPassword = body.value("webdavPassword", ""),
                             .webdavRootPath = body.value("webdavRootPath", "")});
    return Reply{.body = jsonEnvelope(nlohmann::json::object())};
  });
  service.on("POST", kMountEditEndpoint, [state](const RecordedRequest& request) {
    if (auto reply = state->scripted()) return *reply;
    const nlohmann::json body = mountBody(request);
    // A request without an id looks for 0, which no stored mount has, and so gets the not-found
    // answer.
    StandinMount* m = state->find(body.value("id", std::int64_t{0}));
    if (!m) return Reply{.body = nlohmann::json{{"code", 0}, {"msg", "挂载不存在"}}.dump()};
    // Replaces all five fields, so one left out of the request is emptied, not kept. The id and
    // the group stay.
    m->mountName = body.value("mountName", "");
    m->webdavUrl = body.value("webdavUrl", "");
    m->webdavUserName = body.value("webdavUserName", "");
    m->webdavPassword = body.value("webdavPassword", "");
    m->webdavRootPath = body.value("webdavRootPath", "");
    return Reply{.body = jsonEnvelope(nlohmann::json::object())};
  });
  service.on("POST", kMountDeleteEndpoint, [state](const RecordedRequest& request) {
    if (auto reply = state->scripted()) return *reply;
    const std::int64_t id = mountBody(request).value("id", std::int64_t{0});
    // An unknown id removes nothing and gets the same answer as a real removal.
    std::erase_if(state->mounts, [id](const StandinMount& m) { return m.id == id; });
    return Reply{.body = jsonEnvelope(nlohmann::json::object())};
  });
}

void MountStandin::addMount(StandinMount mount) {
  if (mount.id == 0) mount.id = state_->nextId;
  // An explicit id 7 moves the next free id to 8, while one below nextId leaves it alone. Explicit
  // ids are not checked for duplicates, and find() stops at the first match.
  state_->nextId = std::max(state_->nextId, mount.id + 1);
  state_->mounts.push_back(std::move(mount));
}

std::vector<StandinMount> MountStandin::mounts(const std::string& groupId) const {
  std::vector<StandinMount> out;
  for (const auto& m : state_->mounts) {
    if (m.groupId == groupId) out.push_back(m);
  }
  return out;
}

// Empty before the first list request, and also when the last one's key did not decrypt.
std::string MountStandin::lastKey() const { return state_->lastKey; }
std::string MountStandin::lastIv() const { return state_->lastIv; }

void MountStandin::refuse(int code, std::string msg) {
  state_->refusedCode = code;
  state_->refusedMsg = std::move(msg);
}
void MountStandin::answerListRaw(std::string body) { state_->rawList = std::move(body); }
void MountStandin::breakPadding() { state_->badPadding = true; }
void MountStandin::failHttp() { state_->httpFailure = true; }
// Leaves the mounts and the last key alone. refusedMsg may keep its text because it is read only
// while refusedCode is set.
void MountStandin::clearFailures() {
  state_->refusedCode.reset();
  state_->rawList.reset();
  state_->httpFailure = false;
  state_->badPadding = false;
}

struct DavTreeStandin::State {
  // Must end in a slash: responseXml cuts that slash off, and pathOf uses it as the first
  // character of the tree path.
  std::string prefix;  // "webdav/"
  std::string authorization;
  // Path ("/", "/a/", "/a/b.txt") to content; folders end in "/".
  std::map<std::string, std::string> nodes = {{"/", ""}};
  bool etags = true;
  std::string ns = "D";
  std::chrono::milliseconds delay{0};
  // Keyed by the decoded tree path, as pathOf returns it.
  std::map<std::string, std::string> redirects;

  // Adds a folder for each slash after the root's: "/a/b.txt" gives "/a/", and "/a/b/" gives "/a/"
  // and "/a/b/". The trailing slash is thus what makes addFolder create the folder itself. emplace
  // leaves existing nodes as they are.
  void addParents(const std::string& path) {
    std::size_t at = 1;
    while ((at = path.find('/', at)) != std::string::npos) {
      nodes.emplace(path.substr(0, at + 1), "");
      ++at;
    }
  }
  // The path must be a key of nodes, since at() throws otherwise.
  std::string responseXml(const std::string& path) const {
    const bool folder = path.back() == '/';
    const std::string& content = nodes.at(path);
    const std::string n = ns.empty() ? "" : ns + ":";
    // With prefix "webdav/", the node "/a b.txt" gets the href "/webdav/a%20b.txt".
    std::string x = "<" + n + "response><" + n + "href>/" + prefix.substr(0, prefix.size() - 1) +
                    davEscapePath(path) + "</" + n + "href><" + n + "propstat><" + n + "prop>";
    x += "<" + n + "resourcetype>" + (folder ? "<" + n + "collection/>" : "") + "</" + n +
         "resourcetype>";
    if (!folder) {
      x += "<" + n + "getcontentlength>" + std::to_string(content.size()) + "</" + n +
           "getcontentlength>";
      if (etags) {
        // The tag comes from the path alone, so it stays the same when a file's content is
        // replaced.
        x += "<" + n + "getetag>\"" + std::to_string(std::hash<std::string>{}(path)) + "\"</" +
             n + "getetag>";
      }
    }
    x += "</" + n + "prop><" + n + "status>HTTP/1.1 200 OK</" + n + "status></" + n +
         "propstat></" + n + "response>";
    return x;
  }
  std::string pathOf(const RecordedRequest& request) const {
    // Skipping one character less than the prefix keeps its slash: "webdav/a/b" gives "/a/b". An
    // invalid escape decodes to null and ends up as the root "/", so the result is never empty and
    // callers may use back().
    gchar* decoded = g_uri_unescape_string(request.path.c_str() + prefix.size() - 1, nullptr);
    std::string out = decoded ? decoded : "";
    g_free(decoded);
    if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
    return out;
  }
};

DavTreeStandin::DavTreeStandin(StandinService& service, std::string prefix, std::string user,
                               std::string password)
    : state_(std::make_shared<State>()) {
  state_->prefix = std::move(prefix);
  // Compared as a whole with the request's header, so the scheme's spelling has to match too.
  state_->authorization = "Basic " + mountBase64(user + ":" + password);
  auto state = state_;
  auto unauthorized = [](std::chrono::milliseconds delay) {
    return Reply{.status = kDavAuthRequired,
                 .contentType = "text/plain",
                 .body = "",
                 .delay = delay,
                 .headers = {{"WWW-Authenticate", "Basic realm=\"dav\""}}};
  };
  service.onPrefix("PROPFIND", state_->prefix, [state, unauthorized](const RecordedRequest& r) {
    if (r.header("authorization") != state->authorization) return unauthorized(state->delay);
    std::string path = state->pathOf(r);
    // Lets a folder be asked for without its slash. A file path gets one as well, matches no node
    // and is answered with 404.
    if (path.back() != '/') path.push_back('/');
    if (!state->nodes.count(path)) {
      return Reply{.status = kDavNotFound, .contentType = "text/plain", .body = "", .delay = state->delay};
    }
    const std::string n = state->ns.empty() ? "" : state->ns + ":";
    // Prefix "D" gives xmlns:D="DAV:" on a D:multistatus element; an empty one gives xmlns="DAV:"
    // and bare names. Both mean the same to a namespace-aware parser.
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + n + "multistatus xmlns" +
                      (state->ns.empty() ? "" : ":" + state->ns) + "=\"DAV:\">";
    // The folder itself comes first, then its children, as a Depth 1 listing has it. The request's
    // Depth header is not read.
    xml += state->responseXml(path);
    for (const auto& [child, content] : state->nodes) {
      if (child == path || child.rfind(path, 0) != 0) continue;
      const std::string rest = child.substr(path.size());
      const auto slash = rest.find('/');
      // Keeps direct children only. Under "/a/", the rests "b.txt" and "c/" pass, while "c/d.txt"
      // has a slash before its end and is skipped.
      if (slash != std::string::npos && slash != rest.size() - 1) continue;
      xml += state->responseXml(child);
    }
    xml += "</" + n + "multistatus>";
    return Reply{.status = kDavMultiStatusCode,
                 .contentType = "application/xml; charset=utf-8",
                 .body = xml,
                 .delay = state->delay};
  });
  service.onPrefix("GET", state_->prefix, [state, unauthorized](const RecordedRequest& r) {
    if (r.header("authorization") != state->authorization) return unauthorized(state->delay);
    // Looked up before the nodes, so a redirect hides a file at the same path and also works where
    // there is none.
    const auto redirect = state->redirects.find(state->pathOf(r));
    if (redirect != state->redirects.end()) {
      return Reply{.status = 302, .contentType = "text/plain", .body = "", .delay = state->delay,
                   .headers = {{"Location", redirect->second}}};
    }
    const auto found = state->nodes.find(state->pathOf(r));
    if (found == state->nodes.end() || found->first.back() == '/') {
      return Reply{.status = kDavNotFound, .contentType = "text/plain", .body = "", .delay = state->delay};
    }
    return Reply{.contentType = "application/octet-stream", .body = found->second,
                 .delay = state->delay};
  });
}

void DavTreeStandin::addFolder(const std::string& path) {
  std::string p = path.empty() || path.front() != '/' ? "/" + path : path;
  if (p.back() != '/') p.push_back('/');
  // For the root, "/", this adds nothing, as that node exists from the start.
  state_->addParents(p);
}

void DavTreeStandin::addFile(const std::string& path, std::string content) {
  const std::string p = path.empty() || path.front() != '/' ? "/" + path : path;
  state_->addParents(p);
  // Adding the same path again replaces the content.
  state_->nodes[p] = std::move(content);
}

void DavTreeStandin::addRedirect(const std::string& path, std::string location) {
  // The path is stored as given, without the leading slash the other adders supply, so it must
  // start with one to match a request.
  state_->redirects[path] = std::move(location);
}

void DavTreeStandin::setEtags(bool on) { state_->etags = on; }
// Sets the XML namespace prefix, not the URL prefix given to the constructor.
void DavTreeStandin::setPrefix(std::string prefix) { state_->ns = std::move(prefix); }
void DavTreeStandin::setDelay(std::chrono::milliseconds delay) { state_->delay = delay; }

void serveDemoWebdav(StandinService& service) {
  // A local is enough, because the registered handlers share its state.
  DavTreeStandin tree(service, kDemoDavPrefix, kDemoDavUser, kDemoDavPassword);
  tree.addFolder("/团队资料/设计稿");
  // A raw # in an href would start a fragment, so these names only work when they are
  // percent-encoded.
  tree.addFolder("/团队资料/#recycle");
  tree.addFile("/团队资料/report.pdf", "%PDF-1.4\n% demo report\n%%EOF\n");
  tree.addFile("/团队资料/#note.txt", "以 # 开头的文件照常显示。\n");
  tree.addFile("/团队资料/会议纪要.txt", "周一例会：发布计划与分工。\n");
  tree.addFile("/团队资料/设计稿/首页.txt", "首页设计说明\n");
  tree.addFile("/公开/安装说明.txt", "下载后解压即可使用。\n");
}

}  // namespace standin
