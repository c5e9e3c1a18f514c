// The player of Video and AudioPlayer components of agent cards. The message view's video
// player fills the slot at start-up (a widget over its video controller, for an http(s)
// address, never playing by itself); until then, and for any other address, the item
// shows its box: an icon, the description and the address's kind.
//
//   agent_cards::cardMediaSlot() = [](const agent_cards::CardMedia& m) { return makePlayer(m); };
#pragma once

#include <functional>
#include <string>

namespace Gtk {
class Widget;
}

namespace agent_cards {

struct CardMedia {
  std::string url;          // http or https only
  bool audio = false;       // AudioPlayer rather than Video
  std::string description;  // AudioPlayer's, may be empty
};

// Returns a managed widget, or null to leave the item's box.
using CardMediaBuilder = std::function<Gtk::Widget*(const CardMedia& media)>;
CardMediaBuilder& cardMediaSlot();

// Whether a card may hand `url` to a player: http and https addresses only.
bool cardMediaUrlAllowed(const std::string& url);

}  // namespace agent_cards
