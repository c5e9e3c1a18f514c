// The stylesheet part of the coin and membership pages.
#pragma once

namespace me {

void ensureCoinCss();

}  // namespace me
