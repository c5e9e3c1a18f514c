#include "core/proto/lookups.h"

#include <array>
#include <cstddef>

#include "core/proto/enums.pb.h"

namespace core {
namespace {

constexpr std::array kChatTypes = {proto::CT_UNKNOWN, proto::CT_P2P, proto::CT_GROUP,
                                   proto::CT_BOT};

constexpr std::array kContentTypes = {
    proto::CONTENT_TYPE_UNKNOWN,    proto::CONTENT_TYPE_TEXT,       proto::CONTENT_TYPE_IMAGE,
    proto::CONTENT_TYPE_MARKDOWN,   proto::CONTENT_TYPE_FILE,       proto::CONTENT_TYPE_FORM,
    proto::CONTENT_TYPE_POST,       proto::CONTENT_TYPE_EXPRESSION, proto::CONTENT_TYPE_HTML,
    proto::CONTENT_TYPE_TIP,        proto::CONTENT_TYPE_VIDEO,      proto::CONTENT_TYPE_AUDIO,
    proto::CONTENT_TYPE_LIVE_VIDEO, proto::CONTENT_TYPE_LIVE_AUDIO, proto::CONTENT_TYPE_A2UI};

// Each table is indexed by number: it lists every value, in order, without gaps.
template <class E, std::size_t N>
constexpr bool indexedByNumber(const std::array<E, N>& table) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(table[i]) != i) return false;
  }
  return true;
}
static_assert(indexedByNumber(kChatTypes) && kChatTypes.size() == proto::ChatType_MAX + 1);
static_assert(indexedByNumber(kContentTypes) && kContentTypes.size() == proto::ContentType_MAX + 1);

template <class E, std::size_t N>
std::optional<E> lookup(const std::array<E, N>& table, std::int64_t number) {
  if (number < 0 || number >= static_cast<std::int64_t>(N)) return std::nullopt;
  return table[static_cast<std::size_t>(number)];
}

}  // namespace

std::optional<proto::ChatType> chatTypeFromNumber(std::int64_t number) {
  return lookup(kChatTypes, number);
}

std::optional<proto::ContentType> contentTypeFromNumber(std::int64_t number) {
  return lookup(kContentTypes, number);
}

}  // namespace core
