// The toast overlay: the layer over the application that shows what toast.h asks for.
// The root view makes one; while it exists, the functions of toast.h reach it.
#pragma once

#include <gtkmm.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/toast/toast_notification.h"
#include "core/async/clock.h"

namespace app {

class ToastOverlay : public Gtk::Overlay {
 public:
  ToastOverlay();
  ~ToastOverlay() override;

  // The overlay the toast functions use, or null.
  static ToastOverlay* current();

  void showToast(const std::string& text, std::chrono::milliseconds duration);
  void showLoading();
  void closeLoading();
  void showNotification(const std::string& key, Gtk::Widget* content,
                        std::chrono::milliseconds duration);
  void showNotification(const std::string& key, Gtk::Widget* content,
                        const NotificationOptions& options);
  // In the strip above the content, which is laid out below it.
  void showDockedNotification(const std::string& key, Gtk::Widget* content);
  void removeNotification(const std::string& key);
  void closeAll();

  // For tests: what is on screen.
  std::vector<std::string> toastTexts() const;
  bool loadingShown() const;
  bool hasNotification(const std::string& key) const;
  // A drag of the notification by (dx, dy) pixels, as the pointer would make it.
  void dragNotification(const std::string& key, double dx, double dy);
  // The height the docked strip takes from the top of the content (0 without one).
  int dockHeight() const;

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  struct Toast {
    std::unique_ptr<Gtk::Label> label;
    core::TimerHandle timer;
  };
  struct Notification {
    std::unique_ptr<Gtk::Box> frame;  // holds the content
    Gtk::Box* column = nullptr;       // where the frame sits
    core::TimerHandle timer;
    std::function<void()> onClose;
    std::unique_ptr<Gtk::Revealer> revealer;  // between the column and the frame, animated
    Glib::RefPtr<Gtk::GestureDrag> drag;
  };

  void removeToast(Gtk::Label* label);
  Gtk::Box& addNotification(const std::string& key, Gtk::Box& column, Gtk::Widget* content);

  Gtk::Box toastColumn_;
  Gtk::Box notificationColumn_;
  Gtk::Box dockColumn_;
  Gtk::EventBox loadingLayer_;
  Gtk::Box loadingBox_;
  Gtk::Spinner spinner_;
  std::vector<Toast> toasts_;
  std::map<std::string, Notification> notifications_;
};

}  // namespace app
