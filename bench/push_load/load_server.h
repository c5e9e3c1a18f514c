// The server side of the push load, run in a process of its own so that its work and
// memory stay out of the client's figures: the stand-in service with the plan's
// conversations, histories and chat information, driven over standard input and output.
//
//   out: "port <n>"                 once the service listens
//   in:  "burst" -> out: "sent <pushes> <seconds>"   the pushes at 1,000 a second
//   in:  "stats" -> out: "stats <by-seq> <infos> <dismissals> <lists> <cpu seconds>"
//   in:  "quit" (or end of input): exits
#pragma once

namespace pushload {

inline constexpr char kServerFlag[] = "--push-load-server";

// Runs the server for a burst of `pushes`; the process's exit code.
int runLoadServer(int pushes);

}  // namespace pushload
