// The chat image gallery's list: per chat, the image messages the gallery pages through, in
// ascending sequence, seeded by the message view and grown at either end from the service.
//
//   auto gallery = container.get(files::galleryProvider, chatId);
//   gallery->seed(items);                                   // the loaded images, oldest first
//   bool more = co_await gallery->loadNewerImages(proto::CT_GROUP);
//   int at = co_await gallery->loadOlderImages(proto::CT_GROUP);   // the former first's place
//
// Items are told apart by msgId: paging keeps one item per msgId, the fetched copy, and a
// message the service lists as recalled leaves the gallery. Main loop only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/models/message_item.h"
#include "core/proto/enums.pb.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace proto {
class MsgListBySeqResponse;
}

namespace files {

inline constexpr int kGalleryPageSize = 10;

using GalleryList = std::vector<core::MessageItem>;

class GalleryNotifier : public core::Notifier<GalleryList> {
 public:
  GalleryNotifier(core::Container& container, std::string chatId);

  const std::string& chatId() const { return chatId_; }
  // Replaces the list (the message view's images of the chat, oldest first).
  void seed(GalleryList items) { setState(std::move(items)); }
  // The position of the item with that msgId; 0 when the list is empty or has none.
  int indexOfGalleryItem(const std::string& msgId) const;
  // The images after the last one; true when the service gave more than the last itself.
  // A failed request leaves the list as it was and gives false.
  core::Task<bool> loadNewerImages(proto::ChatType chatType);
  // The images before the first one; the new position of the former first item (0 when
  // nothing came before it or the request failed).
  core::Task<int> loadOlderImages(proto::ChatType chatType);

 private:
  // The fetched items (recalled ones dropped) and the held ones, one per msgId, the fetched
  // copy first, by ascending sequence; the number of usable items fetched.
  int merge(const proto::MsgListBySeqResponse& answer);

  std::string chatId_;
};

extern const core::FamilyProvider<GalleryNotifier> galleryProvider;

// POST v1/msg/pic-list-message-by-mid-seq on the Protocol Buffers client: the image messages
// around `sequence` (it included). A failure is raised to the caller.
core::Task<proto::MsgListBySeqResponse> listImagesBySeq(proto::ChatType chatType,
                                                        std::string chatId,
                                                        std::int64_t sequence, int beforeSize,
                                                        int afterSize,
                                                        core::CancelToken cancel = core::CancelToken::none());

}  // namespace files
