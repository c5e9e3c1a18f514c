// Pieces the bot tab and the detail page share.
#pragma once

#include <string>

namespace Gtk {
class Widget;
}

namespace bots {

// A bot's picture, size x size with corners rounded by 8, loaded with refererHeaders and
// fitted to the width; a picture that fails leaves its place empty.
Gtk::Widget* roundedBotImage(const std::string& url, int size);

}  // namespace bots
