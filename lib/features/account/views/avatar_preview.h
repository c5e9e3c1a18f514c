// The avatar preview of the edit dialogs: an empty text is a plain filled circle, an
// "http" address the network image (with the CDN Referer), anything else a local file,
// each clipped to a circle of the given side.
#pragma once

#include <gtkmm/bin.h>

#include <string>

typedef struct _GtkWindow GtkWindow;

namespace account {

// The window `widget` is in (the pickers' parent), or null.
GtkWindow* toplevelOf(Gtk::Widget& widget);

class AvatarPreview : public Gtk::Bin {
 public:
  explicit AvatarPreview(int side);

  void setValue(const std::string& value);
  const std::string& value() const { return value_; }
  enum class Kind { placeholder, network, localFile };
  Kind kind() const { return kind_; }

 private:
  int side_;
  std::string value_;
  Kind kind_ = Kind::placeholder;
};

}  // namespace account
