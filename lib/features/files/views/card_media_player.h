// The player behind agent cards' Video and AudioPlayer items: a play button, and for a video
// the picture above it. Nothing is fetched until the user presses play (a card never plays by
// itself); then the address plays through the video player plugin with the CDN Referer.
//
//   agent_cards::cardMediaSlot() = files::buildCardMediaPlayer;
#pragma once

namespace Gtk {
class Widget;
}

namespace agent_cards {
struct CardMedia;
}

namespace files {

// A managed widget for an http(s) address; null for any other (the card shows its box).
Gtk::Widget* buildCardMediaPlayer(const agent_cards::CardMedia& media);

}  // namespace files
