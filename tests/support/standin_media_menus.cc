/*
 * Draws one two-coloured picture, encodes it in four formats, and serves the results with a few
 * odd replies and a video clip from a fixed table of names. All encoders take their pixels from
 * menuPictureColour, so a test can compare a decoded picture with that function. The create
 * endpoint keeps its requests and its forced answers in a mutex-guarded state shared with the
 * test-facing methods. The demo installer puts the endpoints up first and then appends messages
 * pointing at them to an existing chat history.
 */
#include "tests/support/standin_media_menus.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <webp/encode.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/proto/message.pb.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr std::uint32_t kMenuLeftColour = 0xE04030;
constexpr std::uint32_t kMenuRightColour = 0x3060C0;
constexpr char kMenuDemoChat[] = "100002";  // the files chat with 王芳
constexpr char kMenuDemoPeer[] = "王芳";
constexpr std::int64_t kMenuDemoSendTime = 1767225600;

// A shift of 16, 8 or 0 picks red, green or blue: 0xE04030 shifted by 8 gives 0x40.
std::uint8_t channelOf(std::uint32_t colour, int shift) {
  return static_cast<std::uint8_t>((colour >> shift) & 0xFF);
}

// The picture as tightly packed RGBA rows.
std::string menuPictureRgba() {
  std::string rgba;
  for (int y = 0; y < kMenuPictureHeight; ++y) {
    for (int x = 0; x < kMenuPictureWidth; ++x) {
      const std::uint32_t c = menuPictureColour(x, y);
      rgba += static_cast<char>(channelOf(c, 16));
      rgba += static_cast<char>(channelOf(c, 8));
      rgba += static_cast<char>(channelOf(c, 0));
      // Alpha is fully opaque. A left pixel becomes the bytes E0 40 30 FF, and the whole picture
      // takes 24 * 16 * 4 = 1536 bytes.
      rgba += static_cast<char>(0xFF);
    }
  }
  return rgba;
}

// Returns the picture encoded by gdk-pixbuf, or an empty string when saving fails.
std::string savedPixbuf(const char* type) {
  const std::string rgba = menuPictureRgba();
  // The pixbuf only borrows the bytes of rgba (no destroy function is given), so rgba has to stay
  // alive and unchanged until the pixbuf is released below.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      reinterpret_cast<const guchar*>(rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8, kMenuPictureWidth,
      kMenuPictureHeight, kMenuPictureWidth * 4, nullptr, nullptr);
  gchar* buffer = nullptr;
  gsize size = 0;
  std::string out;
  const bool jpeg = std::string(type) == "jpeg";
  // The quality option is passed for JPEG alone. JPEG stays lossy even at 95, so its decoded
  // pixels may differ slightly from menuPictureColour.
  if (jpeg ? gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, "quality", "95",
                                       nullptr)
           : gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr)) {
    out.assign(buffer, size);
  }
  g_free(buffer);
  g_object_unref(pixbuf);
  return out;
}

// LSB-first codes of a GIF image's data.
struct GifBits {
  // Finished bytes; bits that do not yet fill one wait in `pending`, with `count` telling how many
  // there are (0 to 7 between calls).
  std::string bytes;
  std::uint32_t pending = 0;
  int count = 0;
  void put(int code, int width) {
    // New bits go above the waiting ones. Starting empty, the 3-bit codes 4, 1, 1 give 4 + (1 <<
    // 3) + (1 << 6) = 0x4C as the first byte and leave one bit waiting. A code must fit its width,
    // or it would spill into the next one.
    pending |= static_cast<std::uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      bytes += static_cast<char>(pending & 0xFF);
      pending >>= 8;
      count -= 8;
    }
  }
  // Pads the last partial byte with zero bits; on a byte boundary nothing is added.
  void flush() {
    if (count > 0) bytes += static_cast<char>(pending & 0xFF);
    pending = 0;
    count = 0;
  }
};

// GIF stores its 16-bit numbers low byte first: 24 goes out as 18 00.
void putLittle16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

// The row does not matter: columns 0 to 11 have the left colour and columns 12 to 23 the right
// one.
std::uint32_t menuPictureColour(int x, int) {
  return x < kMenuPictureWidth / 2 ? kMenuLeftColour : kMenuRightColour;
}

std::string menuPicturePng() { return savedPixbuf("png"); }
std::string menuPictureJpeg() { return savedPixbuf("jpeg"); }

std::string menuPictureGif() {
  // Two colours; a clear code after every second pixel keeps every code 3 bits wide, so no
  // real compression is needed.
  std::string gif = "GIF89a";
  putLittle16(gif, kMenuPictureWidth);
  putLittle16(gif, kMenuPictureHeight);
  gif += static_cast<char>(0x81);  // global table of 4 entries
  gif += '\0';
  gif += '\0';
  // The two black entries only fill the table up to the announced 4; pixels use indexes 0 and 1.
  for (std::uint32_t c : {kMenuLeftColour, kMenuRightColour, 0u, 0u}) {
    for (int shift : {16, 8, 0}) gif += static_cast<char>(channelOf(c, shift));
  }
  gif += ',';
  putLittle16(gif, 0);
  putLittle16(gif, 0);
  putLittle16(gif, kMenuPictureWidth);
  putLittle16(gif, kMenuPictureHeight);
  // No local colour table and no interlacing, so the global table above applies.
  gif += '\0';
  // A minimum code size of 2 reserves 0 to 3 for colours, makes 4 the clear code and 5 the end
  // code, and starts with 3-bit codes. After a clear, the second pixel makes the decoder add entry
  // 6; a third would add 7 and move it on to 4-bit codes.
  constexpr int kMinCodeSize = 2, kClear = 4, kEnd = 5, kWidth = 3;
  gif += static_cast<char>(kMinCodeSize);
  GifBits bits;
  int run = 0;
  for (int y = 0; y < kMenuPictureHeight; ++y) {
    for (int x = 0; x < kMenuPictureWidth; ++x) {
      // `run` counts pixels across rows, so the stream opens with a clear code, as a GIF should,
      // and has one before pixels 0, 2, 4 and so on.
      if (run % 2 == 0) bits.put(kClear, kWidth);
      bits.put(menuPictureColour(x, y) == kMenuLeftColour ? 0 : 1, kWidth);
      ++run;
    }
  }
  bits.put(kEnd, kWidth);
  bits.flush();
  // A block's length must fit one byte, hence at most 255. Here 192 clears, 384 pixels and the end
  // code make 577 * 3 = 1731 bits, or 217 bytes, so a single block is enough.
  for (std::size_t i = 0; i < bits.bytes.size(); i += 255) {
    const std::string block = bits.bytes.substr(i, 255);
    gif += static_cast<char>(block.size());
    gif += block;
  }
  // An empty block ends the image data, and the semicolon ends the file.
  gif += '\0';
  gif += ';';
  return gif;
}

std::string menuPictureWebp() {
  const std::string rgba = menuPictureRgba();
  std::uint8_t* out = nullptr;
  // Lossless encoding keeps the exact colours. The library allocates the output, so it is copied
  // and then given back with WebPFree.
  const std::size_t size =
      WebPEncodeLosslessRGBA(reinterpret_cast<const std::uint8_t*>(rgba.data()), kMenuPictureWidth,
                             kMenuPictureHeight, kMenuPictureWidth * 4, &out);
  std::string webp(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return webp;
}

std::string menuUnknownBytes() {
  std::string bytes;
  // Control bytes and NULs: no text, no known signature.
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7 % 29);
  return bytes;
}

std::string menuVideoBytes() {
  gchar* bytes = nullptr;
  gsize size = 0;
  // Without a readable clip the endpoint still has a body of 64 KiB to send, though it is no
  // playable video.
  if (!g_file_get_contents(STANDIN_CLIP, &bytes, &size, nullptr)) {
    return std::string(64 * 1024, 'v');
  }
  std::string clip(bytes, size);
  g_free(bytes);
  return clip;
}

struct MediaMenusStandin::State {
  mutable std::mutex mutex;
  std::vector<std::string> creates;
  // 0 means no forced status; for `refusalCode` it is 1 that means no refusal.
  int httpStatus = 0;
  int refusalCode = 1;
  std::string refusalMsg;
};

MediaMenusStandin::MediaMenusStandin(StandinService& service) : state_(std::make_shared<State>()) {
  // The handler holds the state weakly, so it does not keep it alive; once the object is gone,
  // create answers 404.
  std::weak_ptr<State> weak = state_;
  service.on("POST", kExpressionCreatePath, [weak](const RecordedRequest& request) -> Reply {
    auto state = weak.lock();
    if (!state) return {.status = 404};
    // With exceptions off, malformed JSON gives a discarded value, which is no object and so
    // counts as having no url.
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    const bool hasUrl = body.is_object() && body.contains("url") && body["url"].is_string();
    std::lock_guard lock(state->mutex);
    // This check comes before the recording, so requests met with a forced status are not kept,
    // while refused ones are.
    if (state->httpStatus != 0) return {.status = state->httpStatus, .body = ""};
    // A request without a text url is kept as "", so the number of entries still matches the
    // requests that got this far.
    state->creates.push_back(hasUrl ? body["url"].get<std::string>() : std::string());
    if (state->refusalCode != 1) {
      return {.body = jsonEnvelope(nullptr, state->refusalCode, state->refusalMsg)};
    }
    if (!hasUrl) return {.body = jsonEnvelope(nullptr, 0, "参数错误")};
    // The id follows the number of kept requests: 9001 for the first. One refused before it also
    // counts, making the first accepted id 9002.
    return {.body = jsonEnvelope({{"id", 9000 + static_cast<int>(state->creates.size())}})};
  });
  // The pictures are encoded once, here. The handlers share ownership of the table, so unlike
  // create they go on serving after the object is gone.
  const auto pictures = std::make_shared<const std::vector<std::pair<std::string, Reply>>>(
      std::vector<std::pair<std::string, Reply>>{
          {"photo.png", {.contentType = "image/png", .body = menuPicturePng()}},
          {"photo.jpg", {.contentType = "image/jpeg", .body = menuPictureJpeg()}},
          {"photo.gif", {.contentType = "image/gif", .body = menuPictureGif()}},
          {"photo.webp", {.contentType = "image/webp", .body = menuPictureWebp()}},
          {"page.png", {.contentType = "text/html", .body = "<html><body>维护中</body></html>"}},
          {"unknown", {.contentType = "application/octet-stream", .body = menuUnknownBytes()}},
          {"report.final.mp4", {.contentType = "video/mp4", .body = menuVideoBytes()}},
          {"partial.mp4", {.status = 206, .contentType = "video/mp4", .body = menuVideoBytes()}},
      });
  // Both prefixes serve the whole table, and a name must match exactly; anything else, such as
  // missing.png, gets the 404.
  for (const char* prefix : {kMenuPicturesPrefix, kMenuVideosPrefix}) {
    const std::string base = prefix;
    service.onPrefix("GET", base, [pictures, base](const RecordedRequest& r) -> Reply {
      const std::string name = r.path.substr(base.size());
      for (const auto& [served, reply] : *pictures) {
        if (served == name) return reply;
      }
      return {.status = 404, .contentType = "text/plain", .body = "not found"};
    });
  }
}

std::vector<std::string> MediaMenusStandin::createRequests() const {
  std::lock_guard lock(state_->mutex);
  return state_->creates;
}

void MediaMenusStandin::setCreateHttpStatus(int status) {
  std::lock_guard lock(state_->mutex);
  state_->httpStatus = status;
}

void MediaMenusStandin::setCreateRefusal(int code, const std::string& msg) {
  std::lock_guard lock(state_->mutex);
  state_->refusalCode = code;
  state_->refusalMsg = msg;
}

void installMediaMenusDemo(StandinService& service) {
  // Static, because the create handler needs a living state after this function returns.
  static std::unique_ptr<MediaMenusStandin> menus;
  menus = std::make_unique<MediaMenusStandin>(service);
  // Without demo histories only the endpoints are installed.
  MessagesStandin* histories = demoMessageHistories();
  if (!histories) return;
  std::vector<proto::MsgListResponseMsgItem> history = histories->history(kMenuDemoChat);
  // Read once and counted on locally, since the new messages reach the histories only with
  // setHistory at the end.
  std::int64_t sequence = histories->nextSequence(kMenuDemoChat);
  const std::string pictures = service.baseUrl() + kMenuPicturesPrefix;
  const std::string videos = service.baseUrl() + kMenuVideosPrefix;
  auto add = [&](const std::string& id, proto::ContentType type, auto fill) {
    proto::MsgListResponseMsgItem m;
    m.set_msgid("demo-menu-" + id);
    m.set_sequence(sequence);
    // One minute per sequence number, so the times rise in the same order as the sequences.
    m.set_sendtime(kMenuDemoSendTime + sequence * 60);
    ++sequence;
    m.set_position("left");
    m.set_contenttype(type);
    proto::Sender& s = *m.mutable_sender();
    s.set_senderid(kMenuDemoChat);
    s.set_sendertype(proto::SENDER_TYPE_USER);
    s.set_sendernickname(kMenuDemoPeer);
    s.set_senderavatarurl(demoAvatarUrl(kMenuDemoChat, kMenuDemoPeer));
    fill(*m.mutable_content());
    history.push_back(std::move(m));
  };
  // missing.png is in no table entry, which gives the demo a picture message whose download fails.
  for (const char* name : {"photo.jpg", "photo.gif", "photo.webp", "missing.png"}) {
    add(name, proto::CONTENT_TYPE_IMAGE, [&](proto::Content& c) {
      c.set_imageurl(pictures + name);
      c.set_imagename(name);
      c.set_imagewidth(kMenuPictureWidth * 10);
      c.set_imageheight(kMenuPictureHeight * 10);
    });
  }
  add("pack-sticker", proto::CONTENT_TYPE_EXPRESSION, [&](proto::Content& c) {
    c.set_imageurl(demoStickerUrl(3));
    c.set_expressionid("0");
    c.set_stickerid(31);
    c.set_stickerpackid(3);
  });
  // Unlike the sticker above, this one leaves the sticker and pack ids unset.
  add("bare-sticker", proto::CONTENT_TYPE_EXPRESSION, [&](proto::Content& c) {
    c.set_imageurl(demoStickerUrl(5));
    c.set_expressionid("0");
  });
  add("video", proto::CONTENT_TYPE_VIDEO, [&](proto::Content& c) {
    c.set_videourl(videos + "report.final.mp4");
    c.set_videoduration(3);
    c.set_imageurl(demoVideoCoverUrl(1));
  });
  histories->setHistory(kMenuDemoChat, std::move(history));
}

}  // namespace standin
