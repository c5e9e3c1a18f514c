// The me tab's dashboard page in the home frame, and the "举报" of the chat page and the
// chat information page. They live beside the me feature because they reach the contacts,
// conversations, bots, chat and community features, which build on it.
#pragma once

namespace me {

void installDashboard();

}  // namespace me
