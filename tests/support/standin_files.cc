/*
 * Serves streamed files and image lists and records download reports, then builds a demo chat from
 * them. A served body is shared between replies, while the image list is computed from the message
 * histories on each request. The demo setup ties these together: it registers the handlers,
 * appends file and image messages whose addresses lead back to those handlers, and stores the
 * longer history at the end. Message histories must exist before the demo is installed, or only
 * the record endpoint is set up.
 */
#include "tests/support/standin_files.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>

#include "core/proto/message_call.pb.h"
#include "tests/support/cairo_png.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kRecordPath[] = "v1/msg/file-download-record";
constexpr char kImageListPath[] = "v1/msg/pic-list-message-by-mid-seq";
constexpr char kFilesDemoChat[] = "100002";
constexpr char kFilesDemoPeer[] = "王芳";
constexpr char kFilesDemoPrefix[] = "cdn/file/demo/chat-files/";
constexpr char kGalleryDemoPrefix[] = "cdn/image/demo/gallery/";
constexpr std::int64_t kFilesDemoMiB = 1024 * 1024;
constexpr int kGalleryDemoImages = 40;
// With 40 images this recalls numbers 7, 14, 21, 28 and 35; the PNG at 20 is not among them.
constexpr int kGalleryRecallEvery = 7;
constexpr int kGalleryPngAt = 20;
constexpr std::int64_t kFilesDemoSendTime = 1735600000;

// No reserved characters are exempted and UTF-8 is escaped too, so a Chinese name becomes plain
// ASCII and a "/" in a name could not split the path. The copy is made before g_free releases
// GLib's buffer.
std::string filesUrlEscaped(const std::string& name) {
  gchar* escaped = g_uri_escape_string(name.c_str(), nullptr, false);
  std::string out = escaped;
  g_free(escaped);
  return out;
}

}  // namespace

struct FilesStandin::State {
  bool recordFailing = false;
};

FilesStandin::FilesStandin(StandinService& service)
    : service_(service), state_(std::make_shared<State>()) {
  // The handler holds the state only weakly. Once the FilesStandin is gone the lock fails and the
  // endpoint answers kServerError, just as it does while recordFailing is set.
  std::weak_ptr<State> weak = state_;
  service_.on("POST", kRecordPath, [weak](const RecordedRequest&) {
    auto state = weak.lock();
    if (!state || state->recordFailing) return Reply{kServerError, "application/json", ""};
    return Reply{.body = jsonEnvelope(nullptr)};
  });
}

void FilesStandin::serveFile(const std::string& path, StreamedBody body,
                             const std::string& contentType) {
  // All replies for this path point to one immutable body, so repeated downloads don't copy its
  // description.
  auto shared = std::make_shared<const StreamedBody>(std::move(body));
  service_.on("GET", path, [shared, contentType](const RecordedRequest&) {
    Reply reply;
    reply.contentType = contentType;
    reply.stream = shared;
    return reply;
  });
}

// The parts are joined without a separator; paths are given without a leading slash, as in the
// demo prefixes.
std::string FilesStandin::url(const std::string& path) const { return service_.baseUrl() + path; }

void FilesStandin::setRecordFailing(bool failing) { state_->recordFailing = failing; }

// A body that isn't valid JSON stays in the result as a discarded value instead of throwing. Entry
// i therefore still belongs to entry i of recordDeviceIds(), which walks the same requests.
std::vector<nlohmann::json> FilesStandin::records() const {
  std::vector<nlohmann::json> out;
  for (const auto& r : service_.requestsTo(kRecordPath)) {
    out.push_back(nlohmann::json::parse(r.body, nullptr, false));
  }
  return out;
}

std::vector<std::string> FilesStandin::recordDeviceIds() const {
  std::vector<std::string> out;
  for (const auto& r : service_.requestsTo(kRecordPath)) out.push_back(r.header("device-id"));
  return out;
}

// Only a pointer to the histories is kept, and they are read again on each request, so messages
// added later show up in the list.
void serveImageLists(StandinService& service, const MessagesStandin& histories) {
  const MessagesStandin* source = &histories;
  service.on("POST", kImageListPath, [source](const RecordedRequest& r) {
    proto::MsgListBySeqRequest q;
    q.ParseFromString(r.body);
    // Other message types are dropped before the window is cut, so beforesize and aftersize count
    // images, not messages. The binary search below relies on the history being in ascending
    // sequence order.
    std::vector<proto::MsgListResponseMsgItem> images;
    for (auto& m : source->history(q.chatid())) {
      if (m.contenttype() == proto::CONTENT_TYPE_IMAGE) images.push_back(std::move(m));
    }
    // The images below the sequence, the one at it, and those above.
    const auto at = std::lower_bound(images.begin(), images.end(), q.sequence(),
                                     [](const auto& m, std::int64_t s) { return m.sequence() < s; }) -
                    images.begin();
    // With images at 10, 20, 30 and 40 and one wanted on each side, sequence 30 gives index 2 and
    // a hit: first is 1, last is 4, and the answer is 40, 30, 20. Sequence 25 also gives index 2
    // but no hit, so last is 3 and the answer is 30, 20.
    const auto atIndex = static_cast<std::size_t>(at);
    const bool hit = atIndex < images.size() && images[atIndex].sequence() == q.sequence();
    // Negative sizes count as 0, since a cast to an unsigned type would turn them into huge ones.
    const std::size_t before = static_cast<std::size_t>(std::max(0, q.beforesize()));
    const std::size_t after = static_cast<std::size_t>(std::max(0, q.aftersize()));
    // Subtracting at most atIndex keeps the unsigned result from wrapping when fewer images
    // precede the sequence than were asked for.
    const std::size_t first = atIndex - std::min(atIndex, before);
    const std::size_t last = std::min(images.size(), atIndex + (hit ? 1 : 0) + after);
    proto::MsgListBySeqResponse out;
    out.mutable_header()->set_code(proto::CS_SUCCESS);
    // Counting from last and reading i - 1 gives newest first and still ends properly when first
    // is 0, where an unsigned index could not drop below zero.
    for (std::size_t i = last; i > first; --i) *out.add_msgs() = images[i - 1];
    out.set_total(out.msgs_size());
    return Reply{200, kProtobuf, out.SerializeAsString()};
  });
}

namespace {

// A PNG picture, for the gallery image whose address says ".jpg".
std::string demoGalleryPng() {
  constexpr int kW = 640;
  constexpr int kH = 400;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.2, 0.45, 0.75);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.95, 0.8, 0.3);
  cairo_arc(cr, kW / 2.0, kH / 2.0, kH / 4.0, 0, 6.283);
  cairo_fill(cr);
  cairo_destroy(cr);
  // The surface has to live until its pixels are encoded, so it is destroyed only after this call.
  std::string png = pngOfSurface(surface);
  cairo_surface_destroy(surface);
  return png;
}

// One row describes both the message shown in the chat and the body served for it. A cutAfter of
// -1 marks a body sent whole.
struct ChatFileDemo {
  const char* name;
  const char* type;
  std::int64_t size;
  std::int64_t cutAfter;
  bool announceLength;
  int delayMs;
};

// A row's position plus one is the number in its address, so the third row is served below "3/".
// Bodies, types and messages all rely on this order.
const ChatFileDemo kChatFilesDemo[] = {
    {"年度报告.pdf", "application/pdf", 300 * 1024, -1, true, 0},
    {"使用说明.txt", "text/plain", 40 * 1024, -1, true, 0},
    {"Setup.exe", "application/octet-stream", 2 * kFilesDemoMiB, -1, true, 0},
    {"README", "application/octet-stream", 12 * 1024, -1, true, 0},
    {"高清素材包.zip", "application/zip", 200 * kFilesDemoMiB, -1, true, 4},
    {"中断的文件.pdf", "application/pdf", 8 * kFilesDemoMiB, 3 * kFilesDemoMiB, true, 2},
    {"无长度日志.txt", "text/plain", 600 * 1024, -1, false, 1},
};

// Send times follow the sequence, one minute apart: sequence 5 is sent 300 seconds after the base
// time.
proto::MsgListResponseMsgItem filesDemoEntry(const std::string& msgId, std::int64_t sequence) {
  proto::MsgListResponseMsgItem m;
  m.set_msgid(msgId);
  m.set_sequence(sequence);
  m.set_sendtime(kFilesDemoSendTime + sequence * 60);
  m.set_position("left");
  proto::Sender& s = *m.mutable_sender();
  s.set_senderid(kFilesDemoChat);
  s.set_sendertype(proto::SENDER_TYPE_USER);
  s.set_sendernickname(kFilesDemoPeer);
  s.set_senderavatarurl(demoAvatarUrl(kFilesDemoChat, kFilesDemoPeer));
  return m;
}

}  // namespace

void installFilesDemo(StandinService& service) {
  // The static pointer keeps the object alive after this function returns; without it the record
  // handler's weak state would expire at once and each report would fail.
  static std::unique_ptr<FilesStandin> files;
  files = std::make_unique<FilesStandin>(service);
  MessagesStandin* histories = demoMessageHistories();
  if (!histories) return;
  serveImageLists(service, *histories);

  // The additions go to this local list and are stored in one step at the end. Numbering continues
  // from nextSequence, so the new messages follow the existing ones in the order the image list
  // needs.
  std::vector<proto::MsgListResponseMsgItem> history = histories->history(kFilesDemoChat);
  std::int64_t sequence = histories->nextSequence(kFilesDemoChat);
  // Served by number, whatever the name after it (names are escaped in addresses).
  auto bodies = std::make_shared<std::vector<std::shared_ptr<const StreamedBody>>>();
  for (const ChatFileDemo& f : kChatFilesDemo) {
    StreamedBody body;
    body.size = f.size;
    body.cutAfter = f.cutAfter;
    body.announceLength = f.announceLength;
    body.chunkDelay = std::chrono::milliseconds(f.delayMs);
    bodies->push_back(std::make_shared<const StreamedBody>(body));
  }
  service.onPrefix("GET", kFilesDemoPrefix, [bodies](const RecordedRequest& r) {
    // The sizeof includes the terminating NUL, hence the - 1.
    const std::string rest = r.path.substr(sizeof(kFilesDemoPrefix) - 1);
    // Parsing stops at the first non-digit, so "3/Setup.exe" gives 3. Text without a leading
    // number gives 0, which the next check answers with 404, like a number past the last row.
    const auto n = static_cast<std::size_t>(g_ascii_strtoull(rest.c_str(), nullptr, 10));
    if (n == 0 || n > bodies->size()) return Reply{404, "text/plain", ""};
    Reply reply;
    reply.contentType = kChatFilesDemo[n - 1].type;
    reply.stream = (*bodies)[n - 1];
    return reply;
  });
  int n = 0;
  for (const ChatFileDemo& f : kChatFilesDemo) {
    // The counter is raised before use, so numbering starts at 1 and matches the n - 1 lookup in
    // the handler.
    const std::string path = std::string(kFilesDemoPrefix) + std::to_string(++n) + "/" +
                             filesUrlEscaped(f.name);
    proto::MsgListResponseMsgItem m = filesDemoEntry("demo-file-" + std::to_string(n), sequence++);
    m.set_contenttype(proto::CONTENT_TYPE_FILE);
    m.mutable_content()->set_filename(f.name);
    m.mutable_content()->set_fileurl(files->url(path));
    m.mutable_content()->set_filesize(f.size);
    history.push_back(std::move(m));
  }
  const std::string png = demoGalleryPng();
  service.on("GET", std::string(kGalleryDemoPrefix) + "png-as-jpg.jpg", [png](const RecordedRequest&) {
    return Reply{200, "image/jpeg", png};  // the type the address claims, the bytes of a PNG
  });
  // Every third image takes the second variant of the demo photo and is declared 640x360; the
  // others are declared 640x480.
  for (int i = 1; i <= kGalleryDemoImages; ++i) {
    proto::MsgListResponseMsgItem m = filesDemoEntry("demo-gallery-" + std::to_string(i), sequence++);
    m.set_contenttype(proto::CONTENT_TYPE_IMAGE);
    proto::Content& c = *m.mutable_content();
    c.set_imageurl(i == kGalleryPngAt ? service.baseUrl() + kGalleryDemoPrefix + "png-as-jpg.jpg"
                                      : demoPhotoUrl(i % 12, i % 3 == 0));
    c.set_imagewidth(640);
    c.set_imageheight(i % 3 == 0 ? 360 : 480);
    // The recall time is 30 seconds after sending. The remaining images leave the field at its
    // default, and recalled ones still carry their picture address.
    if (i % kGalleryRecallEvery == 0) m.set_isrecall(m.sendtime() + 30);
    history.push_back(std::move(m));
  }
  histories->setHistory(kFilesDemoChat, std::move(history));
}

}  // namespace standin
