#include "features/contacts/api.h"

#include "core/proto/conversation.pb.h"
#include "core/store/cache_endpoints.h"

namespace contacts {

core::Task<proto::AddressBookResponse> addressBookListApi() {
  return core::fetchCached(core::kAddressBookCache);
}

}  // namespace contacts
