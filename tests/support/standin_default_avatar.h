// The service's default avatar: the picture every empty avatar address falls back to.
#pragma once

namespace standin {

class StandinService;

// Serves a plain light-grey picture (PNG) at the default avatar's address.
void serveDefaultAvatar(StandinService& service);

}  // namespace standin
