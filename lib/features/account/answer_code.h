// The "code" the service's JSON answers carry when a request succeeded.
#pragma once

namespace account {

inline constexpr int kSuccess = 1;

}  // namespace account
