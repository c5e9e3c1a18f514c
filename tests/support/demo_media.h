// The demo's pictures and files, served by the stand-in itself under "cdn/" (the media
// bases the demo names): avatars with the first character of the name, photos, stickers,
// video covers, share cards and files, all drawn in code when first asked for; and what the
// client uploads to the demo's object store, served back under its key.
#pragma once

#include <string>

namespace standin {

class StandinService;
class StandinObjectStore;

// Where the demo's media live on this service ("http://127.0.0.1:PORT/cdn/"); call first.
void setDemoMediaBase(const StandinService& service);
// Serves them, the object store (region query, uploads, upload tokens) among them.
void installDemoMedia(StandinService& service);
// The demo's object store (null before installDemoMedia).
StandinObjectStore* demoObjectStore();

// The configure-distribution bases: "<media base>image/" and so on.
std::string demoCdnBase(const std::string& kind);

// An avatar drawn for `name` (the address remembers whose it is).
std::string demoAvatarUrl(const std::string& id, const std::string& name);
// A demo photo (4:3 or 16:9), sticker, video cover and clip, voice and file.
std::string demoPhotoUrl(int n, bool wide);
std::string demoStickerUrl(int n);
std::string demoVideoCoverUrl(int n);
std::string demoVideoUrl(int n);
// A voice of `seconds`: its full address, or its key below the audio base.
std::string demoVoiceUrl(int n, int seconds);
std::string demoVoiceKey(int n, int seconds);
std::string demoFileUrl(int n, const std::string& name);
// The size demoFileUrl(n, ...) serves.
std::int64_t demoFileSize(int n);
// The share card of a chat, as an image key under the image base.
std::string demoShareImageKey(const std::string& chatId);

}  // namespace standin
