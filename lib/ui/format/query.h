// The URL query helper of the kit; it lives with the media addresses that use it.
#pragma once

#include "core/config/media_urls.h"

namespace ui {

using core::appendQueryKey;

}  // namespace ui
