// The stylesheet part of the invitation centre, its dialogs and lists.
#pragma once

namespace me {

void ensureInviteCss();

}  // namespace me
