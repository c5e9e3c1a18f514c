// One-line previews of a stored post body, for the post lists that show a title and a line.
#pragma once

#include <string>
#include <string_view>

namespace community {

// The joined `insert` texts of a rich-text body (a JSON array of operations), in order; an
// operation whose insert is not a text adds nothing. A body that is no such array gives "".
std::string richTextInsertText(std::string_view content);

// The preview of a post body: rich text (type 3) as its joined inserts, any other type as it
// is; line breaks removed in both.
std::string postPreviewText(std::string_view content, int contentType);

}  // namespace community
