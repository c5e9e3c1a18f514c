// sleepFor: a task that ends after a delay on the current clock.
//
//   co_await core::sleepFor(kReconnectDelay, token);   // throws Cancelled if token fires
//
// The timer is cancelled when the awaiting task is destroyed or cancelled, so a sleeping
// task costs nothing once its owner is gone. With a ManualClock the task resumes inside
// advance(); with the system clock, from the timer's main-loop source.
#pragma once

#include "core/async/cancel_token.h"
#include "core/async/clock.h"
#include "core/async/task.h"

namespace core {

Task<void> sleepFor(Clock::duration delay, CancelToken token = CancelToken::none());

}  // namespace core
