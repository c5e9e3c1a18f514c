// Toasts, the loading indicator and notifications, shown from anywhere over the whole
// window by the root view's toast overlay.
//
//   app::showToast("删除失败");
//   app::showLoading();  ...  app::closeLoading();
//   app::showNotification("connectGroupKey", banner);     // stays until removed
//   app::closeAllToasts();
//
// Before the root view exists (or after it is gone) the calls do nothing. Durations run on
// core::clock(). Main loop only.
#pragma once

#include <chrono>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace app {

inline constexpr std::chrono::milliseconds kToastDuration{2000};

void showToast(const std::string& text, std::chrono::milliseconds duration = kToastDuration);

// One indicator however often it is shown; it blocks input to the window while shown.
void showLoading();
void closeLoading();

// The indicator for one piece of work: shown now, closed however the work ends (also when a
// coroutine holding it is dropped with its dialog), or earlier by close().
class LoadingScope {
 public:
  LoadingScope() { showLoading(); }
  ~LoadingScope() { close(); }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;
  void close() {
    if (open_) closeLoading();
    open_ = false;
  }

 private:
  bool open_ = true;
};

// A notification at the top of the window; a new one with the same key replaces the old.
// The overlay takes a reference to the widget. duration 0: until removed.
void showNotification(const std::string& key, GtkWidget* content,
                      std::chrono::milliseconds duration = std::chrono::milliseconds(0));
// A notification in a strip along the top of the window that moves the window's content
// down instead of covering it (a header stays readable and clickable). Removed as above.
void showDockedNotification(const std::string& key, GtkWidget* content);
void removeNotification(const std::string& key);

// Removes every toast, notification and the loading indicator.
void closeAllToasts();

}  // namespace app
