// The report of a chat (a user, a group or a bot): the community's report form with the
// chat's full name as a wrapping title, a larger evidence tile, and createChatReport as its
// sender. Only a code-1 answer closes it with "举报成功"; a refusal or a failure keeps it.
//
//   me::openReportChatDialog(widget, "某群", "200001", proto::CT_GROUP);
#pragma once

#include <memory>
#include <string>

#include "core/proto/enums.pb.h"
#include "features/community/views/community_report_dialog.h"

namespace ui {
class DialogRoute;
}

namespace Gtk {
class Widget;
}

namespace me {

inline constexpr int kReportChatMinHeight = 400;
inline constexpr int kReportChatMaxHeight = 500;

community::ReportFormLook reportChatLook();

// Modal over the window of `context`; a click outside closes it.
std::shared_ptr<ui::DialogRoute> openReportChatDialog(Gtk::Widget& context,
                                                      const std::string& chatName,
                                                      const std::string& chatId,
                                                      proto::ChatType chatType);

}  // namespace me
