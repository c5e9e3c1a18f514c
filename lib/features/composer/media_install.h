// The drop target's handler, and the paste folder emptied of the last run's files.
#pragma once

namespace composer {

void installMediaSends();

}  // namespace composer
