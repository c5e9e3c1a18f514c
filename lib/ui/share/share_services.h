// What the share card dialog needs from the rest of the application, as settable hooks:
// the share-link request, toasts and the loading indicator of the toast overlay, the chat
// avatar, and the forward dialog of the message view (which fills that slot when it
// starts). Each has a harmless default so the kit works on its own.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/async/task.h"
#include "ui/share/share_text.h"

namespace Gtk {
class Widget;
}

namespace ui {

struct ShareCardServices {
  // POST v1/share/create; the body text, "" on failure.
  std::function<core::Task<std::string>(std::string chatId, ShareChatType type, std::string name)>
      createShareLink;
  std::function<void()> showLoading;
  std::function<void()> dismissLoading;
  std::function<void(const std::string& text, std::chrono::milliseconds duration)> toast;
  std::function<void()> removeAllToasts;
  // Opens the forward dialog with only the shared chat set; true when it says so.
  std::function<core::Task<bool>(std::string chatId, ShareChatType type)> openForwardDialog;
  // The chat's avatar, size x size (the avatar kit's picture).
  std::function<Gtk::Widget*(const std::string& url, int size)> avatar;
  // The signed-in user's id and the web site, for the homepage address.
  std::function<std::string()> userId;
  std::function<std::string()> webSiteOrigin;
};

// The process-wide services; defaults: the real request, no toasts, no forward dialog
// (answers false), the avatar kit's round picture.
ShareCardServices& shareCardServices();

}  // namespace ui
