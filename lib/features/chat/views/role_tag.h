// The chips of a message header: the sender's role in the chat ("机器人", "群主",
// "管理员") and the sender's tags in the group, each a small white-on-colour chip.
#pragma once

#include <string>
#include <vector>

#include "core/proto/enums.pb.h"
#include "core/proto/group.pb.h"
#include "ui/theme/palette.h"

namespace Gtk {
class Widget;
}

namespace chat {

struct ChatInfo;

inline constexpr ui::Argb kRoleTagColor = 0xFF3B82F6;
inline constexpr char kBotRoleText[] = "机器人";
inline constexpr char kOwnerRoleText[] = "群主";
inline constexpr char kAdminRoleText[] = "管理员";

// The role's text, first match wins: a bot sender, the group's owner, one of its
// administrators; "" for anyone else (and outside groups for people).
std::string roleTagText(const ChatInfo& info, const std::string& senderId,
                        proto::SenderType senderType);

// A colour written as hex text, every "#" removed: 6 digits opaque, 8 digits with the alpha
// first. Anything else (empty, other lengths, non-hex digits) gives the role tag's blue.
ui::Argb parseTagColor(const std::string& text);

// The role chip, or an empty box when the sender has no role. It keeps 8 pixels from the
// name: on its right for "left" messages, on its left otherwise. Managed.
Gtk::Widget* buildRoleTag(const ChatInfo& info, const std::string& senderId,
                          proto::SenderType senderType, const std::string& position);

// One chip per tag group in list order (none: an empty box), spaced like the role tag, on
// the tag's colour or the role tag's blue when it has none. Managed.
Gtk::Widget* buildSenderTagChips(const std::vector<proto::TagGroup>& tagGroups,
                                 const std::string& position);

}  // namespace chat
