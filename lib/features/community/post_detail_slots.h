// What the post page opens from other parts of the community and the message view. Each
// part fills its slot in its own install(); while a slot is empty the entry does nothing.
// `context`: a widget of the page, for the dialog's window. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/async/task.h"
#include "features/community/records.h"

namespace Gtk {
class Widget;
}

namespace community {

struct PostDetailSlots {
  // The report dialog: typ 1 a post, 2 a comment; subject on one line.
  std::function<void(Gtk::Widget& context, const std::string& subject, int typ, std::int64_t id)>
      openReportDialog;
  // The board picker moving the post; mode: the viewer's admin level.
  std::function<void(Gtk::Widget& context, std::int64_t postId, std::int64_t mode)>
      openMovePostPicker;
  // The reward sheets; `rewarded` gets the amount after a successful reward.
  std::function<void(Gtk::Widget& context, std::int64_t postId, const std::string& receiverId,
                     std::function<void(std::int64_t amount)> rewarded)>
      openPostRewardSheet;
  std::function<void(Gtk::Widget& context, std::int64_t postId, std::int64_t commentId,
                     const std::string& receiverId, std::function<void(std::int64_t amount)> rewarded)>
      openCommentRewardSheet;
  // The replies of a comment in a bottom sheet.
  std::function<void(Gtk::Widget& context, const CommunityComment& comment, std::int64_t postId)>
      openCommentReplies;
  // The forward dialog with only the post set; true when it closed after sending.
  std::function<core::Task<bool>(Gtk::Widget& context, std::int64_t postId)> openForwardDialog;
};

PostDetailSlots& postDetailSlots();

}  // namespace community
