// Puts the bot console into the app: the dashboard's "创建机器人" and "机器人控制台", and the
// rail's forwarding dialog.
// Called once at start-up, before the root view is built.
#pragma once

namespace bots {

void install();

}  // namespace bots
