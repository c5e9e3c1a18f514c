// Sending a picked, pasted or dropped image, video or file: the pending item shows at once
// with its upload's progress under its msgId, the file goes to the object store, then the
// message is sent with the stored key and a MediaInfo.
//
//   composer::sendPastedImage(container, {chat->chatId, chat->chatType},
//                             {path, "a.png", size}).detach();
//
// The actions differ where the origin does: a picked file is stored under a fresh key each
// time (the others under the digest of their bytes, so the same content shares one key);
// a picked or dropped image takes the chat's quote away, a pasted one leaves it for the
// next message; pasted and dropped files show the stored size once uploaded; picked media
// report the size checked before, the others the stored one. An upload that fails (no
// key, no token, a refused put, an unreadable file) shows the kind's toast and marks the
// item failed with its local path, so that "重新发送" uploads it again under the same
// msgId. Results that arrive after a sign-out are dropped. Main loop only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace core {
class Container;
}

namespace composer {

enum class MediaKind { image, video, file };
enum class MediaOrigin { picked, pasted, dropped };

// The chat as it was open when the picker, the paste or the drop started.
struct MediaTarget {
  std::string chatId;
  proto::ChatType chatType = proto::CT_UNKNOWN;
};

// The local file: its path, the name it is sent under, the size the check found.
struct MediaFile {
  std::string path;
  std::string name;
  std::int64_t size = 0;
};

// The one sequence behind every action below; uploadAndSendMedia is true once the message
// went to the sender (false: refused, failed or dropped after a sign-out).
core::Task<void> sendLocalMedia(core::Container& container, MediaKind kind, MediaOrigin origin,
                                MediaTarget target, MediaFile file);
core::Task<bool> uploadAndSendMedia(core::Container& container, MediaKind kind, MediaOrigin origin,
                                    MediaTarget target, MediaFile file);

core::Task<void> sendPickedImage(core::Container& container, MediaTarget target, MediaFile file);
core::Task<void> sendPastedImage(core::Container& container, MediaTarget target, MediaFile file);
core::Task<void> sendPickedFile(core::Container& container, MediaTarget target, MediaFile file);
core::Task<void> sendPastedFile(core::Container& container, MediaTarget target, MediaFile file);
core::Task<void> sendPickedVideo(core::Container& container, MediaTarget target, MediaFile file);
core::Task<void> sendPastedVideo(core::Container& container, MediaTarget target, MediaFile file);
// The confirm actions of a dropped image or file, and a dropped video.
core::Task<void> sendDroppedImage(core::Container& container, MediaTarget target, MediaFile file);
core::Task<void> sendDroppedFile(core::Container& container, MediaTarget target, MediaFile file);
// A dropped video: true once sent on, so that the drop goes on with its next item.
core::Task<bool> sendDroppedVideo(core::Container& container, MediaTarget target, MediaFile file);

// The image's pixel size from its header, read on a worker; none when it cannot be read.
struct PixelSize {
  int width = 0;
  int height = 0;
};
core::Task<std::optional<PixelSize>> imagePixelSize(std::string path);

// The length of a regular file, looked at on a worker; none when it is no readable file.
core::Task<std::optional<std::int64_t>> localFileLength(std::string path);

// The extension of a name with its dot, in lower case ("" without one).
std::string lowerExtension(const std::string& name);

}  // namespace composer
