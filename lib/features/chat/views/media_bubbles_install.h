// Puts the file, picture, video, HTML and Markdown bubbles into the content table.
#pragma once

namespace chat {
void installMediaBubbles();
}
