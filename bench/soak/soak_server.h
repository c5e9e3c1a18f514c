// The service side of the soak, in a process of its own so that its histories (which grow
// with every push) stay out of the client's memory figures: the demo service of `make run`
// with 500 more group chats for the demo user, driven over standard input and output.
//
//   out: "port <n>"               once the service listens
//   in:  "push <n>"               n messages, round the 500 chats, to the demo user's link
//   in:  "card"                   a new agent card in the assistant bot's chat, then its
//                                 text streamed in pieces, as a bot answering does
//   in:  "stats" -> out: "stats <pushed> <sends> <links> <cards streamed>"
//   in:  "quit" (or end of input): exits
#pragma once

namespace soak {

inline constexpr char kServerFlag[] = "--soak-server";
inline constexpr int kSoakChats = 500;
inline constexpr char kDemoPhone[] = "13800000000";
inline constexpr char kDemoCode[] = "246810";
inline constexpr char kAgentBot[] = "300007";

// The id of the soak's i-th group chat.
inline constexpr char kSoakChatPrefix[] = "soak-group-";

int runSoakServer();

}  // namespace soak
