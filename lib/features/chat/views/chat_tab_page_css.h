// The chat page's rules in the application stylesheet (added once, restyled with the theme).
#pragma once

namespace chat {

void addChatPageCss();

}  // namespace chat
