// The quick-menu button's event push to its bot (JSON client, chat API host).
#pragma once

#include <cstdint>
#include <string>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace composer {

inline constexpr char kMenuEventPath[] = "v1/menu/event";

// Posts {id, chatId, chatType (1, 2 or 3), value ""}; the answer body, or "" after a
// failure (logged).
core::Task<std::string> sendMenuEvent(std::int64_t id, std::string chatId,
                                      proto::ChatType chatType);

}  // namespace composer
