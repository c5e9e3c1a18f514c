// The stylesheet part of the about page, the filing list and the developer page.
#pragma once

namespace me {

void ensureAboutCss();

}  // namespace me
