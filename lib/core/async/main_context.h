// Posting work to the GLib default main context, the one UI loop of the app.
//
// postToMain(fn) queues fn from any thread; it runs on the main loop in a later turn,
// never inside the caller, and posts run in the order they were made. Worker threads
// use it to hand results back; coroutine resumptions and bus deliveries go through it.
#pragma once

#include "core/async/unique_function.h"

namespace core {

// Queues fn to run on the default main context in a later loop turn. Thread-safe.
// An exception escaping fn is logged through appLog and does not stop other posts.
void postToMain(UniqueFunction fn);

}  // namespace core
