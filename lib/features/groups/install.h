// Fills the dashboard's "创建群聊" entry. Called once at start-up, before the root view is
// built.
#pragma once

namespace groups {

void install();

}  // namespace groups
