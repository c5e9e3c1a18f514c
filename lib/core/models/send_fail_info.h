// What a failed send needs to go again. Empty for now: the composer's sending fills it.
#pragma once

#include <string>

namespace core {

struct SendFailInfo {};

// "SendFailInfo{}"
std::string toString(const SendFailInfo& info);

}  // namespace core
