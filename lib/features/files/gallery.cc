#include "features/files/gallery.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include "core/api/api_client.h"
#include "core/log/log.h"
#include "core/proto/message_call.pb.h"

namespace files {

namespace {

constexpr char kImageListPath[] = "v1/msg/pic-list-message-by-mid-seq";

std::int32_t gallerySequence(std::int64_t sequence) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sequence, 0, kMax));
}

}  // namespace

GalleryNotifier::GalleryNotifier(core::Container&, std::string chatId)
    : Notifier(GalleryList{}, "图库销毁"), chatId_(std::move(chatId)) {}

int GalleryNotifier::indexOfGalleryItem(const std::string& msgId) const {
  const GalleryList& items = state();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].msgId == msgId) return static_cast<int>(i);
  }
  return 0;
}

int GalleryNotifier::merge(const proto::MsgListBySeqResponse& answer) {
  GalleryList next;
  std::unordered_set<std::string> seen;
  int fetched = 0;
  for (const auto& listed : answer.msgs()) {
    if (!seen.insert(listed.msgid()).second) continue;
    // A recalled image is kept out, and takes the held copy with it.
    if (listed.isrecall() != 0 || listed.contenttype() != proto::CONTENT_TYPE_IMAGE) continue;
    next.push_back(core::MessageItem::fromListItem(listed));
    ++fetched;
  }
  for (const core::MessageItem& held : state()) {
    if (seen.insert(held.msgId).second) next.push_back(held);
  }
  std::stable_sort(next.begin(), next.end(), [](const auto& a, const auto& b) {
    return a.sequence < b.sequence;
  });
  setState(std::move(next));
  return fetched;
}

core::Task<bool> GalleryNotifier::loadNewerImages(proto::ChatType chatType) {
  if (state().empty()) co_return false;
  const std::int64_t sequence = state().back().sequence;
  try {
    auto call = listImagesBySeq(chatType, chatId_, sequence, 0, kGalleryPageSize, token());
    proto::MsgListBySeqResponse answer = co_await std::move(call);
    if (disposed()) co_return false;
    co_return merge(answer) > 1;
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  co_return false;
}

core::Task<int> GalleryNotifier::loadOlderImages(proto::ChatType chatType) {
  if (state().empty()) co_return 0;
  const std::string firstId = state().front().msgId;
  const std::int64_t sequence = state().front().sequence;
  try {
    auto call = listImagesBySeq(chatType, chatId_, sequence, kGalleryPageSize, 0, token());
    proto::MsgListBySeqResponse answer = co_await std::move(call);
    if (disposed()) co_return 0;
    merge(answer);
    co_return indexOfGalleryItem(firstId);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  co_return 0;
}

const core::FamilyProvider<GalleryNotifier> galleryProvider{
    "galleryProvider", [](core::Container& c, const std::string& chatId) {
      return core::makeHolder<GalleryNotifier>(c, chatId);
    }};

core::Task<proto::MsgListBySeqResponse> listImagesBySeq(proto::ChatType chatType,
                                                        std::string chatId,
                                                        std::int64_t sequence, int beforeSize,
                                                        int afterSize, core::CancelToken cancel) {
  proto::MsgListBySeqRequest request;
  request.set_chatid(chatId);
  request.set_chattype(chatType);
  request.set_sequence(gallerySequence(sequence));
  request.set_beforesize(beforeSize);
  request.set_aftersize(afterSize);
  std::string path = kImageListPath;
  auto call = core::ApiClient::instance().protobuf().postMessage<proto::MsgListBySeqResponse>(
      std::move(path), std::move(request), std::move(cancel));
  proto::MsgListBySeqResponse answer = co_await std::move(call);
  co_return answer;
}

}  // namespace files
