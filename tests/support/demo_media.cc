/*
 * Answers GET requests below "cdn/" with images, voices and text files made in code, a clip read
 * from disk, or objects a client uploaded. The address functions near the end and drawFor are two
 * halves of one format: the number, length or name written into a path is parsed back out when the
 * request arrives, so both must change together. serveMedia tries the clip, the kept drawings, a
 * new drawing and then the uploads. They share one MediaState, which setDemoMediaBase empties, so
 * that call comes before installDemoMedia and before the first address is built.
 */
#include "tests/support/demo_media.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tests/support/cairo_png.h"
#include "tests/support/standin_object_store.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kMediaPrefix[] = "cdn/";
constexpr char kDemoDir[] = "demo/";
constexpr int kAvatarSize = 128;
constexpr int kPhotoWidth = 640;
constexpr int kPhotoHeight = 480;
constexpr int kWidePhotoHeight = 360;
constexpr int kStickerSize = 160;
constexpr int kShareCardSize = 240;
constexpr int kShareCells = 21;
constexpr std::int64_t kFileBaseSize = 20480;
constexpr std::int64_t kFileStep = 1024;
constexpr int kFileSizeSteps = 900;
constexpr double kPi = 3.14159265358979323846;
constexpr int kVoiceRate = 8000;
constexpr int kVoiceMaxSeconds = 60;

struct Served {
  std::string contentType;
  std::string bytes;
};

// Shared by the address functions and the request handler, and cleared by setDemoMediaBase so that
// a new service starts without the last one's names, drawings or uploads.
struct MediaState {
  std::string base;  // ".../cdn/"
  std::map<std::string, std::string> avatarNames;
  std::map<std::string, Served> drawn;  // by path below "cdn/"
  std::unique_ptr<StandinObjectStore> store;
};

MediaState& media() {
  static MediaState state;
  return state;
}

// 32-bit FNV-1a over the bytes, where unsigned wrap-around is part of the method. Unlike
// std::hash, it gives a text the same value in another run or build, so avatar colours and card
// patterns stay put.
std::uint32_t mediaHash(const std::string& text) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

// A soft colour of the given hue (0..1).
void setHue(cairo_t* cr, double hue, double lightness) {
  // fmod wraps a hue past 1, which photo() can reach by adding 0.05 for its second row. The whole
  // part of h picks one of six sectors: hue 0.5 gives h = 3 and x = c, so green and blue are
  // equal, a cyan.
  const double h = std::fmod(hue, 1.0) * 6;
  const double c = 0.55 * lightness;
  const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  // Lifts the channels so that the brightest equals lightness: for 0.62, c is 0.341 and m is
  // 0.279.
  const double m = lightness - c;
  cairo_set_source_rgb(cr, r + m, g + m, b + m);
}

// Centres within the box from (0, 0) to (width, height), which need not be the whole surface:
// photo() passes a third of its height to keep the label near the top. The colour is the source
// already set on cr.
void drawCentredText(cairo_t* cr, const std::string& text, int width, int height, int pixels) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), -1);
  int w = 0;
  int h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  cairo_move_to(cr, (width - w) / 2.0, (height - h) / 2.0);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

// Encodes by way of a GdkPixbuf; the result is an empty string when the copy or the encoding
// fails.
std::string jpegOf(cairo_surface_t* surface, int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, width, height);
  std::string out;
  gchar* buffer = nullptr;
  gsize size = 0;
  if (pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "85",
                                          nullptr)) {
    out.assign(buffer, size);
  }
  g_free(buffer);
  if (pixbuf) g_object_unref(pixbuf);
  return out;
}

// Makes a surface, lets paint draw on it, then encodes it. The flush comes before the pixels are
// read, so that pending drawing has reached them. An ARGB32 surface starts out transparent, so
// what paint leaves untouched, such as the area round a sticker's face, stays transparent in a
// PNG.
Served draw(int width, int height, bool jpeg, const std::function<void(cairo_t*)>& paint) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  Served out{jpeg ? "image/jpeg" : "image/png",
             jpeg ? jpegOf(surface, width, height) : pngOfSurface(surface)};
  cairo_surface_destroy(surface);
  return out;
}

std::string firstCharacter(const std::string& name) {
  // g_utf8_next_char needs valid text, hence the check first. For "李明" it steps over three bytes,
  // and "李" is returned.
  if (name.empty() || !g_utf8_validate(name.c_str(), -1, nullptr)) return "?";
  const char* next = g_utf8_next_char(name.c_str());
  return name.substr(0, static_cast<std::size_t>(next - name.c_str()));
}

Served avatar(const std::string& id) {
  auto it = media().avatarNames.find(id);
  const std::string name = it == media().avatarNames.end() ? id : it->second;
  // The hue comes from the id, not the name, so two accounts with one name can still differ in
  // colour.
  const double hue = (mediaHash(id) % 360) / 360.0;
  return draw(kAvatarSize, kAvatarSize, false, [&](cairo_t* cr) {
    setHue(cr, hue, 0.62);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    drawCentredText(cr, firstCharacter(name), kAvatarSize, kAvatarSize, kAvatarSize / 2);
  });
}

// A landscape: sky, sun, two rows of hills and the picture's number.
Served photo(int n, int width, int height, const std::string& label) {
  // 47 and 360 share no factor, so hues repeat only after 360 pictures; n = 0, 1 and 2 give 0, 47
  // and 94 degrees.
  const double hue = (n * 47 % 360) / 360.0;
  return draw(width, height, true, [&](cairo_t* cr) {
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.45, 0.66, 0.92);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.93, 0.85, 0.74);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    cairo_set_source_rgb(cr, 1.0, 0.86, 0.45);
    cairo_arc(cr, width * (0.2 + 0.06 * (n % 10)), height * 0.28, height * 0.1, 0, 2 * kPi);
    cairo_fill(cr);
    for (int row = 0; row < 2; ++row) {
      setHue(cr, hue + 0.05 * row, 0.35 + 0.12 * row);
      // The second row is drawn lower and over the foot of the first: on a picture 480 high the
      // ridges lie around 264 and 336, swinging by up to 28.8 either way.
      const double top = height * (0.55 + 0.15 * row);
      cairo_move_to(cr, 0, height);
      for (int x = 0; x <= width; x += 8) {
        const double wave = std::sin((x + n * 37.0 + row * 90) / (70.0 + 30 * row));
        cairo_line_to(cr, x, top + wave * height * 0.06);
      }
      cairo_line_to(cr, width, height);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    drawCentredText(cr, label, width, height / 3, height / 12);
  });
}

// A round face; the number picks the mouth and the eyes.
Served sticker(int n) {
  return draw(kStickerSize, kStickerSize, false, [&](cairo_t* cr) {
    const double c = kStickerSize / 2.0;
    const double r = kStickerSize * 0.42;
    cairo_set_source_rgb(cr, 1.0, 0.82, 0.25);
    cairo_arc(cr, c, c, r, 0, 2 * kPi);
    // Keeps the circle as the current path, so the stroke below outlines the same shape.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.85, 0.55, 0.1);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.25, 0.18, 0.1);
    for (int side : {-1, 1}) {
      if (n % 4 == 1 && side > 0) {  // a wink
        cairo_move_to(cr, c + side * r * 0.45 - 10, c - r * 0.25);
        cairo_line_to(cr, c + side * r * 0.45 + 10, c - r * 0.25);
        cairo_stroke(cr);
      } else {
        cairo_arc(cr, c + side * r * 0.4, c - r * 0.25, r * 0.1, 0, 2 * kPi);
        cairo_fill(cr);
      }
    }
    cairo_set_line_width(cr, 6);
    const bool sad = n % 4 == 3;
    // Cairo's y axis points down, so 0.15 to 0.85 pi runs through the lowest point and smiles,
    // while 1.15 to 1.85 pi runs over the top and frowns. The sad arc has a lower centre, which
    // puts its top at about 87 of 160, still in the lower half of the face.
    cairo_arc(cr, c, sad ? c + r * 0.55 : c + r * 0.05, r * 0.45, sad ? 1.15 * kPi : 0.15 * kPi,
              sad ? 1.85 * kPi : 0.85 * kPi);
    cairo_stroke(cr);
    if (n % 4 == 2) {  // blushing
      cairo_set_source_rgba(cr, 0.95, 0.4, 0.4, 0.5);
      for (int side : {-1, 1}) {
        cairo_arc(cr, c + side * r * 0.62, c + r * 0.1, r * 0.13, 0, 2 * kPi);
        cairo_fill(cr);
      }
    }
  });
}

// A square of cells set from the chat id, with the three corner marks of a code.
Served shareCard(const std::string& chatId) {
  return draw(kShareCardSize, kShareCardSize, false, [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The two extra cells leave a margin one cell wide, which the + 1 in the coordinates below
    // skips: 240 / 23 is about 10.4 pixels a cell.
    const double cell = kShareCardSize / (kShareCells + 2.0);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    std::uint32_t bits = mediaHash(chatId);
    for (int y = 0; y < kShareCells; ++y) {
      for (int x = 0; x < kShareCells; ++x) {
        // Advances for corner cells too, so a cell's bit depends on its place and the id alone.
        // Bit 16 is tested because the low bits of such a generator repeat quickly; the lowest
        // just alternates.
        bits = bits * 1103515245u + 12345u;
        const bool corner =
            (x < 7 && y < 7) || (x >= kShareCells - 7 && y < 7) || (x < 7 && y >= kShareCells - 7);
        if (corner || !((bits >> 16) & 1)) continue;
        cairo_rectangle(cr, (x + 1) * cell, (y + 1) * cell, cell, cell);
      }
    }
    cairo_fill(cr);
    for (auto [cx, cy] : {std::pair{0, 0}, {kShareCells - 7, 0}, {0, kShareCells - 7}}) {
      cairo_rectangle(cr, (cx + 1) * cell, (cy + 1) * cell, 7 * cell, 7 * cell);
      cairo_rectangle(cr, (cx + 2) * cell, (cy + 2) * cell, 5 * cell, 5 * cell);
      // Even-odd turns the overlap of the 7 and 5 cell squares into a hole, leaving a ring one
      // cell thick; the default winding rule would fill it solid.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill(cr);
      cairo_rectangle(cr, (cx + 3) * cell, (cy + 3) * cell, 3 * cell, 3 * cell);
      cairo_fill(cr);
    }
  });
}

// A text file of the announced size: what the demo's documents hold.
Served file(int n, const std::string& name) {
  const std::string line = "栎桥演示文件「" + name + "」，第 " + std::to_string(n) + " 份。\n";
  std::string bytes;
  const auto size = static_cast<std::size_t>(demoFileSize(n));
  while (bytes.size() + line.size() <= size) bytes += line;
  // Whole lines are added above and newlines fill the rest, so no UTF-8 character is cut. The loop
  // stops at or below size, so the subtraction can't wrap.
  bytes.append(size - bytes.size(), '\n');
  return {"application/octet-stream", std::move(bytes)};
}

// Reads the leading number and stops at the first other character: "7-wide.jpg" gives 7, and text
// without a leading number gives 0.
int numberIn(const std::string& text) {
  return static_cast<int>(g_ascii_strtoll(text.c_str(), nullptr, 10));
}

void putVoiceLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A voice: a short tune of soft tones, as 16-bit mono PCM in a WAV file.
Served voiceTune(int n, int seconds) {
  // Holding the length between 1 and 60 seconds bounds the memory for one voice to 960000 bytes of
  // samples.
  const int samples = kVoiceRate * std::clamp(seconds, 1, kVoiceMaxSeconds);
  std::string pcm;
  pcm.reserve(static_cast<std::size_t>(samples) * 2);
  const double notes[] = {392.0, 440.0, 494.0, 523.3, 587.3};
  for (int i = 0; i < samples; ++i) {
    // A note lasts 2000 samples, a quarter of a second; n shifts the start, so n = 3 begins at
    // 523.3 Hz.
    const int beat = i / (kVoiceRate / 4);
    const double hz = notes[(beat + n) % 5];
    const double within = static_cast<double>(i % (kVoiceRate / 4)) / (kVoiceRate / 4);
    const double envelope = std::sin(kPi * within);  // each note swells and fades
    // The envelope is zero where notes meet, so the change of pitch makes no click. The peak is
    // about 9830, well within 16 bits.
    const double v = 0.3 * envelope * std::sin(2 * kPi * hz * i / kVoiceRate);
    putVoiceLe(pcm, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)), 2);
  }
  std::string wav = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36. Two seconds hold 32000 bytes of samples, so 32036 is written.
  putVoiceLe(wav, static_cast<std::uint32_t>(36 + pcm.size()), 4);
  wav += "WAVEfmt ";
  putVoiceLe(wav, 16, 4);
  putVoiceLe(wav, 1, 2);  // PCM
  putVoiceLe(wav, 1, 2);  // mono
  putVoiceLe(wav, kVoiceRate, 4);
  putVoiceLe(wav, kVoiceRate * 2, 4);
  putVoiceLe(wav, 2, 2);
  putVoiceLe(wav, 16, 2);
  wav += "data";
  putVoiceLe(wav, static_cast<std::uint32_t>(pcm.size()), 4);
  return {"audio/wav", wav + pcm};
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The demo's own media below "cdn/" by path; none for an unknown one.
std::optional<Served> drawFor(const std::string& path) {
  const std::string image = std::string("image/") + kDemoDir;
  const auto under = [&](const std::string& dir) -> std::optional<std::string> {
    if (path.rfind(dir, 0) != 0) return std::nullopt;
    return path.substr(dir.size());
  };
  if (auto rest = under(image + "avatars/"); rest && endsWith(*rest, ".png")) {
    return avatar(rest->substr(0, rest->size() - 4));
  }
  if (auto rest = under(image + "photos/")) {
    const int n = numberIn(*rest);
    const bool wide = rest->find("-wide") != std::string::npos;
    return photo(n, kPhotoWidth, wide ? kWidePhotoHeight : kPhotoHeight,
                 "示例图片 " + std::to_string(n));
  }
  if (auto rest = under(image + "stickers/")) return sticker(numberIn(*rest));
  if (auto rest = under(image + "videos/")) {
    const int n = numberIn(*rest);
    return photo(n + 5, kPhotoWidth, kWidePhotoHeight, "视频 " + std::to_string(n));
  }
  if (auto rest = under(image + "share/"); rest && endsWith(*rest, ".png")) {
    return shareCard(rest->substr(0, rest->size() - 4));
  }
  if (auto rest = under(std::string("audio/") + kDemoDir + "voice-"); rest && endsWith(*rest, ".wav")) {
    // "3-12.wav" splits at its first dash into tune 3 and 12 seconds.
    const std::size_t dash = rest->find('-');
    if (dash == std::string::npos) return std::nullopt;
    return voiceTune(numberIn(*rest), numberIn(rest->substr(dash + 1)));
  }
  if (auto rest = under(std::string("file/") + kDemoDir + "files/")) {
    const std::size_t slash = rest->find('/');
    if (slash == std::string::npos) return std::nullopt;
    // Undoes escapes such as %20 for the name written inside the file. A malformed escape gives
    // null, and the raw name is used instead.
    gchar* name = g_uri_unescape_string(rest->substr(slash + 1).c_str(), nullptr);
    Served served = file(numberIn(*rest), name ? name : rest->substr(slash + 1));
    g_free(name);
    return served;
  }
  return std::nullopt;
}

// An uploaded object, under any of the media bases by its key.
std::optional<Served> uploaded(const std::string& path) {
  StandinObjectStore* store = media().store.get();
  // Drops the first segment: "image/a/b.jpg" looks up the key "a/b.jpg", so one upload answers
  // under the image, file or another base.
  const std::size_t slash = path.find('/');
  if (!store || slash == std::string::npos) return std::nullopt;
  auto it = store->objects().find(path.substr(slash + 1));
  if (it == store->objects().end()) return std::nullopt;
  return Served{"application/octet-stream", it->second.bytes};
}

// The clip of every demo video, or its first frame when the query asks for it.
std::optional<Reply> demoClip(const std::string& path, const std::string& query) {
  const std::string dir = std::string("video/") + kDemoDir;
  if (path.rfind(dir, 0) != 0 || !endsWith(path, ".mp4")) return std::nullopt;
  const bool frame = query.find("vframe") != std::string::npos;
  gchar* bytes = nullptr;
  gsize size = 0;
  // An unreadable file ends in a 404 here rather than nullopt, so serveMedia does not go on to
  // look for a drawing or an upload.
  if (!g_file_get_contents(frame ? STANDIN_CLIP_FRAME : STANDIN_CLIP, &bytes, &size, nullptr)) {
    return Reply{404, "text/plain", ""};
  }
  Reply reply{200, frame ? "image/jpeg" : "video/mp4", std::string(bytes, size)};
  g_free(bytes);
  return reply;
}

Reply serveMedia(const RecordedRequest& request) {
  // sizeof counts the terminating null, hence the - 1: "cdn/image/demo/stickers/3.gif" becomes
  // "image/demo/stickers/3.gif".
  const std::string path = request.path.substr(sizeof(kMediaPrefix) - 1);
  if (auto clip = demoClip(path, request.query)) return *clip;
  MediaState& m = media();
  auto cached = m.drawn.find(path);
  if (cached == m.drawn.end()) {
    std::optional<Served> drawing = drawFor(path);
    if (!drawing) {
      // Not kept: an upload may be replaced under its key.
      std::optional<Served> upload = uploaded(path);
      if (!upload) return Reply{404, "text/plain", ""};
      return Reply{200, upload->contentType, upload->bytes};
    }
    cached = m.drawn.emplace(path, std::move(*drawing)).first;
  }
  return Reply{200, cached->second.contentType, cached->second.bytes};
}

}  // namespace

// Resets the shared state, the object store included. Run after installDemoMedia, it would destroy
// the store whose pointer the token handlers hold.
void setDemoMediaBase(const StandinService& service) {
  MediaState& m = media();
  m.base = service.baseUrl() + kMediaPrefix;
  m.avatarNames.clear();
  m.drawn.clear();
  m.store.reset();
}

void installDemoMedia(StandinService& service) {
  service.onPrefix("GET", kMediaPrefix, &serveMedia);
  MediaState& m = media();
  m.store = std::make_unique<StandinObjectStore>(service);
  m.store->acceptAnyKey();
  // A token for every request: one made at start would expire during a long demo.
  // LARKBAY_DEMO_REFUSE_UPLOADS=1 shows how the client takes a store that refuses puts.
  if (const char* refuse = g_getenv("LARKBAY_DEMO_REFUSE_UPLOADS"); refuse && *refuse == '1') {
    m.store->refusePuts(true);
  }
  // The handlers keep this plain pointer while MediaState owns the store, so the store has to live
  // as long as they can be called.
  StandinObjectStore* store = m.store.get();
  for (const char* path : {"v1/misc/qiniu-token", "v1/misc/qiniu-token2",
                           "v1/misc/qiniu-token-video", "v1/misc/qiniu-token-sticker"}) {
    service.on("GET", path, [store](const RecordedRequest&) {
      return Reply{.body = jsonEnvelope({{"token", store->makeToken()}})};
    });
  }
}

StandinObjectStore* demoObjectStore() { return media().store.get(); }

std::string demoCdnBase(const std::string& kind) { return media().base + kind + "/"; }

std::string demoAvatarUrl(const std::string& id, const std::string& name) {
  media().avatarNames.emplace(id, name);  // the first name given is the one drawn
  return demoCdnBase("image") + kDemoDir + "avatars/" + id + ".png";
}

std::string demoPhotoUrl(int n, bool wide) {
  return demoCdnBase("image") + kDemoDir + "photos/" + std::to_string(n) + (wide ? "-wide" : "") +
         ".jpg";
}

std::string demoStickerUrl(int n) {
  return demoCdnBase("image") + kDemoDir + "stickers/" + std::to_string(n) + ".gif";
}

std::string demoVideoCoverUrl(int n) {
  return demoCdnBase("image") + kDemoDir + "videos/" + std::to_string(n) + ".jpg";
}

// The number only makes addresses distinct; demoClip serves the same clip for all of them.
std::string demoVideoUrl(int n) {
  return demoCdnBase("video") + kDemoDir + "clip" + std::to_string(n) + ".mp4";
}

// drawFor splits at the dash between the two numbers. The length goes in as given, and voiceTune
// limits it when the tune is made.
std::string demoVoiceKey(int n, int seconds) {
  return std::string(kDemoDir) + "voice-" + std::to_string(n) + "-" + std::to_string(seconds) +
         ".wav";
}

std::string demoVoiceUrl(int n, int seconds) { return demoCdnBase("audio") + demoVoiceKey(n, seconds); }

std::string demoFileUrl(int n, const std::string& name) {
  return demoCdnBase("file") + kDemoDir + "files/" + std::to_string(n) + "/" + name;
}

// Runs from 20480 to 941056 bytes and starts again after 900 files; n = 5 gives 25600. Both the
// announced size and the body made by file() come from here.
std::int64_t demoFileSize(int n) { return kFileBaseSize + kFileStep * (n % kFileSizeSteps); }

// A key rather than an address: put after demoCdnBase("image"), it forms a path that drawFor
// recognises.
std::string demoShareImageKey(const std::string& chatId) {
  return std::string(kDemoDir) + "share/" + chatId + ".png";
}

}  // namespace standin
