#pragma once

namespace bots {

// The style of the instruction and quick-menu lists and their editors (once).
void addConsoleListsCss();

}  // namespace bots
