// The add card of a user, group or bot, shown over the root navigator's window.
#pragma once

#include <string>

#include "core/proto/enums.pb.h"

namespace app {

// Nothing happens without a mounted navigator or before the contacts feature fills its slot.
void showAddCard(proto::ChatType type, const std::string& chatId);

}  // namespace app
