// Fills the dashboard's "创建群聊" entry. Called once at start-up, before the root view is
// built.
#pragma once

namespace groups {

void install();

// The chat information page's group views and dialogs: the advanced settings beside it, the
// introduction, auto-delete, keyword, nickname and message-type dialogs of its rows. Called
// by install().
void installGroupSettings();
// The member, administrator, invitation and owner-transfer pages beside the chat
// information page, and the sign-out step of their holders.
void installGroupMembers();

// The group's bot list and its instruction order and permissions beside the chat information
// page. Called by install().
void installGroupBots();
// The tag list dialog of the chat information row "标签组设置". Called by install().
void installGroupTags();

}  // namespace groups
