// Where uploads of a bucket go: the setting objectStoreUploadHost when it is set, else the
// first upload domain that the store's region service names for the token's access key
// and bucket, kept for the time-to-live of its answer. Main loop only.
#pragma once

#include <string>

#include "core/async/cancel_token.h"
#include "core/async/task.h"
#include "features/files/object_store_answers.h"
#include "features/files/object_store_token.h"

namespace files {

// "scheme://host[:port][/prefix]" without a trailing slash.
core::Task<std::string> uploadHostFor(UploadTokenInfo token, core::CancelToken cancel);

// Forgets the region answers (tests).
void clearRegionCache();

}  // namespace files
