/*
 * Supplies the style rules of the conversation column, its rows and the pin strip, registered
 * under one key, and the colour of the mention mark.
 */
#include "features/conversations/views/conversations_css.h"

#include <string>

#include "ui/common/kit_css.h"
#include "ui/theme/palette.h"

namespace conversations {

namespace {

// Written out as a number because Pango markup does not resolve the stylesheet's @ names.
constexpr char kMentionRed[] = "#E93F33";

// The palette argument goes unused: the rules refer to colours by @ name.
std::string conversationsCss(const ui::AppPalette&) {
  return R"(
.conversation-column { background-color: @surface; }
.conversation-row { padding: 10px 12px; background-color: transparent; }
.conversation-row.selected { background-color: @itemSelected; box-shadow: inset 3px 0 0 0 @accent; }
.conversation-title { font-size: 14px; font-weight: 500; color: @textPrimary; }
.conversation-subtitle { font-size: 13px; color: @textSecondary; }
.conversation-time { font-size: 11px; color: @textHint; }
.pinned-strip { padding: 12px 12px 6px 12px; }
.pinned-strip flowboxchild { padding: 0; }
)";
}

}  // namespace

void addConversationsCss() { ui::ensureKitCss("conversations-column", conversationsCss); }

const char* mentionColor() { return kMentionRed; }

}  // namespace conversations
