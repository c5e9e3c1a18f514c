// The demo's sticker packs: each account's own pack (drawn PNG faces, a GIF and an animated
// sticker), a pack of another user that the first account added and one it did not, and
// stickers of them in two demo chats. The pictures live under the image base.
#include <cairo.h>
#include <glib.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/proto/message.pb.h"
#include "tests/support/cairo_png.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_sticker_bytes.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"
#include "tests/support/standin_stickers.h"

namespace standin {

namespace {

constexpr char kPackDir[] = "demo/packs/";
constexpr char kPackMediaPrefix[] = "cdn/image/demo/packs/";
constexpr char kImportedMediaPrefix[] = "cdn/image/stickerZip/";
constexpr int kPackPictureSide = 160;
constexpr double kPackPi = 3.14159265358979323846;
constexpr char kFoxMaker[] = "20001";
constexpr char kCatMaker[] = "20002";
constexpr std::int64_t kPackMessageTime = 1735000000;

std::unique_ptr<StickerStandin>& demoStickers() {
  static std::unique_ptr<StickerStandin> standin;
  return standin;
}

// A round animal face in the hue of `n`; cats get ears.
std::string packPicture(int n) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPackPictureSide, kPackPictureSide);
  cairo_t* cr = cairo_create(surface);
  const double c = kPackPictureSide / 2.0;
  const double r = kPackPictureSide * 0.38;
  const double hues[][3] = {{0.98, 0.6, 0.3},  {0.55, 0.75, 0.98}, {0.7, 0.9, 0.55},
                            {0.95, 0.7, 0.85}, {0.85, 0.8, 0.6},   {0.75, 0.65, 0.95}};
  const auto& hue = hues[n % 6];
  cairo_set_source_rgb(cr, hue[0], hue[1], hue[2]);
  if (n % 2 == 0) {
    for (int side : {-1, 1}) {
      cairo_move_to(cr, c + side * r * 0.9, c - r * 0.2);
      cairo_line_to(cr, c + side * r * 0.75, c - r * 1.25);
      cairo_line_to(cr, c + side * r * 0.2, c - r * 0.85);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  }
  cairo_arc(cr, c, c + 6, r, 0, 2 * kPackPi);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.2, 0.15, 0.12);
  for (int side : {-1, 1}) {
    cairo_arc(cr, c + side * r * 0.38, c - r * 0.05, r * (n % 3 == 1 ? 0.06 : 0.1), 0, 2 * kPackPi);
    cairo_fill(cr);
  }
  cairo_set_line_width(cr, 5);
  cairo_arc(cr, c, c + r * 0.15, r * 0.35, 0.2 * kPackPi, 0.8 * kPackPi);
  cairo_stroke(cr);
  cairo_destroy(cr);
  std::string png = pngOfSurface(surface);
  cairo_surface_destroy(surface);
  return png;
}

std::string packKey(const std::string& file) { return std::string(kPackDir) + file; }

Reply servePackMedia(const RecordedRequest& request) {
  const std::string file = request.path.substr(sizeof(kPackMediaPrefix) - 1);
  if (file == "wave.gif") {
    return Reply{200, "image/gif",
                 std::string(reinterpret_cast<const char*>(kDemoPackGif), kDemoPackGifSize)};
  }
  if (file == "move.tgs") {
    return Reply{200, "application/octet-stream",
                 std::string(reinterpret_cast<const char*>(kDemoPackTgs), kDemoPackTgsSize)};
  }
  if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0) {
    return Reply{200, "image/png",
                 packPicture(static_cast<int>(g_ascii_strtoll(file.c_str(), nullptr, 10)))};
  }
  return Reply{404, "text/plain", ""};
}

std::vector<StandinSticker> drawnStickers(int first, const std::vector<std::string>& names) {
  std::vector<StandinSticker> out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    out.push_back({0, names[i], packKey(std::to_string(first + static_cast<int>(i)) + ".png")});
  }
  return out;
}

void appendPackSticker(MessagesStandin& histories, const std::string& chatId,
                       const std::string& senderId, const std::string& senderName,
                       const StandinStickerPack& pack, std::size_t index, int n) {
  const StandinSticker& sticker = pack.stickers.at(index);
  proto::MsgListResponseMsgItem m;
  m.set_msgid("demo-pack-sticker-" + chatId + "-" + std::to_string(n));
  m.set_sequence(histories.nextSequence(chatId));
  m.set_sendtime(kPackMessageTime + n * 60);
  m.set_position(senderId == kDemoUserId ? "right" : "left");
  m.set_contenttype(proto::CONTENT_TYPE_EXPRESSION);
  proto::Sender& s = *m.mutable_sender();
  s.set_senderid(senderId);
  s.set_sendertype(proto::SENDER_TYPE_USER);
  s.set_sendernickname(senderName);
  s.set_senderavatarurl(demoAvatarUrl(senderId, senderName));
  proto::Content& c = *m.mutable_content();
  c.set_imageurl(demoCdnBase("image") + sticker.url);
  c.set_stickerid(sticker.id);
  c.set_stickerpackid(pack.id);
  c.set_imagewidth(kPackPictureSide);
  c.set_imageheight(kPackPictureSide);
  if (!histories.contains(chatId, m.msgid())) histories.append(chatId, std::move(m));
}

}  // namespace

void installStickersDemo(StandinService& service) {
  auto& standin = demoStickers();
  standin = std::make_unique<StickerStandin>(service, demoObjectStore(), kDemoUserId);
  standin->setUserResolver([](const std::string& token) {
    return isSecondDemoToken(token) ? std::string(kSecondDemoUserId) : std::string(kDemoUserId);
  });
  standin->setNickname(kDemoUserId, kDemoUserName);
  standin->setNickname(kSecondDemoUserId, kSecondDemoUserName);
  standin->setNickname(kFoxMaker, "狐狸工作室");
  standin->setNickname(kCatMaker, "喵星人");
  service.onPrefix("GET", kPackMediaPrefix, &servePackMedia);
  StickerStandin* stickers = standin.get();
  service.onPrefix("GET", kImportedMediaPrefix, [stickers](const RecordedRequest& request) {
    const std::string key = request.path.substr(sizeof("cdn/image/") - 1);
    std::string bytes = stickers->importedBytes(key);
    if (bytes.empty()) return Reply{404, "text/plain", ""};
    return Reply{200, "application/octet-stream", std::move(bytes)};
  });

  const std::int64_t cats = standin->addPack(
      "猫咪日常", kCatMaker, drawnStickers(0, {"早安", "开心", "困了", "生气", "比心", "晚安"}));
  const std::int64_t fox = standin->addPack(
      "小狐狸", kFoxMaker, drawnStickers(1, {"你好", "收到", "加油", "哈哈", "好的"}));
  std::vector<StandinSticker> own = drawnStickers(3, {"点赞", "谢谢", "吃瓜", "疑问"});
  own.push_back({0, "挥手", packKey("wave.gif")});
  own.push_back({0, "跳跳", packKey("move.tgs")});
  standin->addPack("我的表情", kDemoUserId, own);
  standin->addToList(kDemoUserId, fox);
  standin->addPack("晓雨的表情", kSecondDemoUserId, drawnStickers(2, {"嗨", "嗯嗯", "拜拜"}));
  standin->addToList(kSecondDemoUserId, fox);

  MessagesStandin* histories = demoMessageHistories();
  if (!histories) return;
  const StandinStickerPack* catPack = standin->pack(cats);
  const StandinStickerPack* foxPack = standin->pack(fox);
  appendPackSticker(*histories, "100001", "100001", "李明", *catPack, 1, 1);
  appendPackSticker(*histories, "100001", "100001", "李明", *foxPack, 2, 2);
  appendPackSticker(*histories, "200001", "100002", "王芳", *catPack, 4, 3);
}

}  // namespace standin
