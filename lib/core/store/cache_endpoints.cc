#include "core/store/cache_endpoints.h"

#include "core/proto/conversation.pb.h"

namespace core {

const CachedEndpoint<proto::ConversationListRequest, proto::ConversationListResponse>
    kConversationListCache{kConversationListCacheKey, "/v1/conversation/list",
                           &proto::ConversationListResponse::conversations_size};

const CachedEndpoint<proto::AddressBookRequest, proto::AddressBookResponse> kAddressBookCache{
    kAddressBookCacheKey, "v1/friend/address-book-list", &proto::AddressBookResponse::list_size};

}  // namespace core
