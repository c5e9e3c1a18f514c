// The session of the signed-in user: process-wide values read and written on the main
// loop only. Every change of the token raises sessionGeneration, so work that captured an
// older generation can tell that the session changed under it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/proto/user.pb.h"

namespace core {

// "" means signed out.
extern std::string sessionToken;
extern std::int64_t sessionGeneration;
// The signed-in user; an empty message after sign-out.
extern proto::User currentUser;

// "linux"; set by start-up, read by the User-Agent header and the realtime login.
extern std::string platformName;
// The package's version text; set by start-up from packageVersion().
extern std::string appVersion;
// The version the package was built as.
std::string packageVersion();

// After a successful sign-in: the token, generation + 1, and "secureToken" written to the
// preferences store (when it is open; the write is not waited for).
void saveSessionToken(const std::string& token);

// Clears every key of the preferences store and empties the address-book caches.
void clearLocalUserData();

// clearLocalUserData, token "", generation + 1, current user emptied, then the session-end
// slots run (the response cache is cleared there).
void clearLoginState();

// True while `generation` is the current one and a token is set.
bool isSessionCurrent(std::int64_t generation);

// Slots that later parts fill: emptying the address book (lists and lookup maps), and
// further work on a session end (the response cache).
void setAddressBookResetSlot(std::function<void()> slot);
void addSessionEndSlot(std::function<void()> slot);

// Loads the stored token at start-up: "secureToken" decrypted, else the older plain
// "token"; each raises the generation. A "secureToken" that cannot be decrypted starts the
// client signed out through clearLoginState, so the previous account's preferences and
// cached lists go with it. Returns whether a token was loaded.
bool loadStoredToken();

}  // namespace core
