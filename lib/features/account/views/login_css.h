// The sign-in pages' stylesheet part (sizes and colours of the forms and the ban page).
#pragma once

namespace account {

void addLoginCss();

}  // namespace account
