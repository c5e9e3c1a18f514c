// The start-up of group WebDAV mounts: the group header's cloud button opens the mounts
// panel, and a sign-out drops every group's mounts (their passwords with them).
#pragma once

namespace files {

void installWebdavMounts();

}  // namespace files
