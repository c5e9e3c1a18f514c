// The common handling of a sticker pack answer: code 1 shows the success text, another code
// the answer's msg, a body that does not decode (also the "" of a failed request) the
// failure text. Texts left empty show nothing.
#pragma once

#include <string>

namespace composer {

enum class StickerAnswer { success, refused, failed };

StickerAnswer showStickerAnswer(const std::string& body, const std::string& successText,
                                const std::string& failureText);

// Closes the loading indicator (and clears a flag) however the task that showed it ends.
class StickerLoadingShown {
 public:
  explicit StickerLoadingShown(bool* flag = nullptr);
  ~StickerLoadingShown();
  StickerLoadingShown(const StickerLoadingShown&) = delete;
  StickerLoadingShown& operator=(const StickerLoadingShown&) = delete;
  void close();

 private:
  bool* flag_;
  bool open_ = true;
};

}  // namespace composer
