#include "plugins/emoji_picker_plugin.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>

namespace plugins {

namespace {

constexpr gunichar kZeroWidthJoiner = 0x200D;
constexpr gunichar kTextPresentation = 0xFE0E;
constexpr gunichar kEmojiPresentation = 0xFE0F;

bool emojiPointNeedsNoGlyph(gunichar c) {
  return c == kZeroWidthJoiner || c == kTextPresentation || c == kEmojiPresentation;
}

}  // namespace

bool charsetCoversEmoji(const FcCharSet* charset, const std::string& emoji) {
  if (!charset || emoji.empty()) return false;
  if (!g_utf8_validate(emoji.c_str(), static_cast<gssize>(emoji.size()), nullptr)) return false;
  for (const char* p = emoji.c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (emojiPointNeedsNoGlyph(c)) continue;
    if (!FcCharSetHasChar(charset, c)) return false;
  }
  return true;
}

EmojiPickerPlugin::EmojiPickerPlugin(std::shared_ptr<engine::Messenger> messenger)
    : channel_(std::move(messenger), kEmojiPickerChannel, engine::Side::Platform) {
  channel_.setMethodCallHandler(
      [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
        if (call.method != kDisplayableEmojisMethod) {
          r->notImplemented();
          return;
        }
        if (!call.arguments.isList()) {
          r->error("bad_arguments", "a list of emoji texts is expected");
          return;
        }
        std::vector<std::string> asked;
        for (const engine::Value& v : call.arguments.asList()) {
          if (v.isString()) asked.push_back(v.asString());
        }
        engine::ValueList out;
        for (std::string& e : displayable(asked)) out.emplace_back(std::move(e));
        r->success(engine::Value(std::move(out)));
      });
}

EmojiPickerPlugin::~EmojiPickerPlugin() {
  if (charset_) FcCharSetDestroy(charset_);
}

const FcCharSet* EmojiPickerPlugin::emojiCharset() {
  if (looked_) return charset_;
  looked_ = true;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("emoji"));
  if (!pattern) return nullptr;
  FcPatternAddBool(pattern, FC_COLOR, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!font) return nullptr;
  FcBool color = FcFalse;
  FcCharSet* charset = nullptr;
  // A font without colour glyphs is only the fallback of the match: it draws no emoji.
  if (FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color &&
      FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch && charset) {
    charset_ = FcCharSetCopy(charset);
  }
  FcPatternDestroy(font);
  return charset_;
}

std::vector<std::string> EmojiPickerPlugin::displayable(const std::vector<std::string>& emojis) {
  std::vector<std::string> out;
  for (const std::string& e : emojis) {
    auto known = answers_.find(e);
    if (known == answers_.end()) {
      known = answers_.emplace(e, charsetCoversEmoji(emojiCharset(), e)).first;
    }
    if (known->second) out.push_back(e);
  }
  return out;
}

void emojiPickerPluginRegister(engine::Registrar& registrar) {
  registrar.keepAlive(std::make_shared<EmojiPickerPlugin>(registrar.messenger()));
}

}  // namespace plugins
