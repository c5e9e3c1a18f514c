// The two list requests whose answers the response cache keeps, one row per key.
#pragma once

#include "core/store/response_cache.h"

namespace proto {
class AddressBookRequest;
class AddressBookResponse;
class ConversationListRequest;
class ConversationListResponse;
}  // namespace proto

namespace core {

inline constexpr char kConversationListCacheKey[] = "getConversationList";
inline constexpr char kAddressBookCacheKey[] = "addressBookListApi";

// POST /v1/conversation/list; the answer's list is `conversations`.
extern const CachedEndpoint<proto::ConversationListRequest, proto::ConversationListResponse>
    kConversationListCache;
// POST v1/friend/address-book-list; the answer's list is `list`.
extern const CachedEndpoint<proto::AddressBookRequest, proto::AddressBookResponse>
    kAddressBookCache;

}  // namespace core
