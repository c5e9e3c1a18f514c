// The style classes of the bot console's dialogs, added once before the first is built.
#pragma once

namespace bots {

void addBotsCss();

}  // namespace bots
