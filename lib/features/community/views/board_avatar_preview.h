// BoardAvatarPreview: the round avatar of the board dialogs (form, settings card, member
// rows). An empty value shows the placeholder; an "http://" or "https://" address the
// network image (with the service's Referer), clipped to a circle; the file the form picked
// itself, and only that one, is read from disk. Any other value (board and member avatars
// come from other users) shows the placeholder and opens nothing. Main loop only.
#pragma once

#include <gtkmm/bin.h>

#include <memory>
#include <string>

namespace community {

class BoardAvatarPreview : public Gtk::Bin {
 public:
  enum class Kind { placeholder, network, localFile };
  // plain: a disc in the dialog's background colour; withIcon: a grey disc with an image
  // icon (the settings card).
  enum class Empty { plain, withIcon };

  BoardAvatarPreview(int side, Empty empty = Empty::plain);
  ~BoardAvatarPreview() override;

  // `pickedPath`: the local file this dialog picked ("" when none); read only when
  // `value` is exactly that path.
  void setValue(const std::string& value, const std::string& pickedPath = "");
  const std::string& value() const { return value_; }
  Kind kind() const { return kind_; }
  // The picked file has been decoded and is drawn.
  bool showsPicture() const;

 private:
  class Face;
  int side_;
  Empty empty_;
  std::string value_;
  Kind kind_ = Kind::placeholder;
  Face* face_ = nullptr;
};

// Whether `value` is an address the previews fetch.
bool isNetworkAvatar(const std::string& value);

}  // namespace community
