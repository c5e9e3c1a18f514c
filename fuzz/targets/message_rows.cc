// What the chat's message rows make of a listed message (a MsgListResponseMsgItem, mended as
// every answer is): the row preview, the text bubble's shown text and copied selection, the
// bot buttons, the form cells, the file badge, the picture and sticker stand-ins, the duration
// chips, the sender tag colours and where each picture, video, file or voice would be loaded
// from.
//
// Whatever the message: every shown text is valid UTF-8 and within its bound, a selection is
// a part of the text, sizes are never negative, and no address of a received message is
// taken for a file of this device.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "core/config/media_urls.h"
#include "core/imagecache/media_http.h"
#include "core/proto/message.pb.h"
#include "core/proto/valid_text.h"
#include "features/chat/message_buttons_data.h"
#include "features/chat/message_list.h"
#include "features/chat/message_media.h"
#include "features/chat/views/bubble_text.h"
#include "features/chat/views/file_type.h"
#include "features/chat/views/form_fields.h"
#include "features/chat/views/media_measures.h"
#include "features/chat/voice_message_player.h"
#include "features/conversations/message_preview.h"
#include "features/files/media_thumbnails.h"
#include "support/fuzz_support.h"
#include "support/text_check.h"

namespace {

constexpr char kEllipsis[] = "…";
// The sticker rows' two boxes: still and animated.
constexpr int kStickerBoxes[] = {180, 256};
constexpr std::size_t kFileLabelChars = 4;
constexpr std::uint32_t kOpaque = 0xFF000000u;

std::size_t chars(const std::string& text) {
  return static_cast<std::size_t>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())));
}

void checkText(const std::string& text, const char* what) { fuzz::check(fuzz::textOk(text), what); }

void checkPreview(const core::MessageItem& item) {
  for (auto source : {conversations::PreviewSource::push, conversations::PreviewSource::send}) {
    const std::string preview = conversations::messagePreview(item.contentType, item.content, source);
    checkText(preview, "a preview is not valid UTF-8");
    fuzz::check(chars(preview) <= conversations::kPreviewTextLimit + 1, "a preview past its bound");
  }
}

void checkTextBubble(const proto::Content& c) {
  const std::string& text = c.text();
  const std::string shown = chat::bubbleText(text);
  checkText(shown, "a bubble's text is not valid UTF-8");
  fuzz::check(chars(shown) <= chat::kBubbleTextLimit + 1, "a bubble's text past its bound");
  const bool cut = chat::bubbleTextIsCut(text);
  if (!cut) {
    fuzz::check(shown == text, "an uncut bubble shows another text");
  } else {
    const std::string kept = shown.substr(0, shown.size() - std::string(kEllipsis).size());
    fuzz::check(shown.ends_with(kEllipsis) && text.starts_with(kept),
                "a cut bubble does not show the text's start and \"…\"");
  }
  // Selection offsets as a label reports them, here taken from the message's numbers.
  const auto start = static_cast<int>(c.imagewidth());
  const auto end = static_cast<int>(c.imageheight());
  const std::string copied = chat::selectedText(text, start, end);
  checkText(copied, "a copied selection is not valid UTF-8");
  fuzz::check(text.find(copied) != std::string::npos, "a copied selection is not part of the text");
}

void checkButtons(const proto::Content& c) {
  const nlohmann::json buttons = chat::decodeMessageButtons(c.buttons());
  for (const auto& line : chat::buttonLines(buttons)) {
    for (const auto& button : line.buttons) fuzz::check(button.is_object(), "a button is no object");
  }
}

void checkForm(const proto::Content& c) {
  const auto fields = chat::formFields(c.formjson());
  for (const auto& field : fields) {
    checkText(chat::formFieldLabelText(field), "a form label is not valid UTF-8");
    checkText(chat::formFieldValueText(field), "a form value is not valid UTF-8");
  }
  checkText(chat::formRowsText(fields), "the form rows are not valid UTF-8");
}

void checkFile(const proto::Content& c) {
  const std::string label = chat::fileTypeLabel(c.filename());
  checkText(label, "a file badge is not valid UTF-8");
  fuzz::check(!label.empty() && chars(label) <= kFileLabelChars, "a file badge past its bound");
  fuzz::check((chat::fileTypeColor(label) & kOpaque) == kOpaque, "a file badge colour not opaque");
}

void checkMeasures(const proto::Content& c) {
  for (int box : kStickerBoxes) {
    const chat::StickerSize size = chat::stickerPlaceholderSize(c.imagewidth(), c.imageheight(), box);
    fuzz::check(size.width >= 0 && size.width <= box && size.height >= 0,
                "a sticker stand-in of a negative or oversized size");
  }
  const files::BoxSize box = files::imagePlaceholderSize(c.imagewidth(), c.imageheight());
  fuzz::check(box.width >= 0 && box.width <= files::kImageThumbnailMaxWidth && box.height >= 0,
              "an image stand-in of a negative or oversized size");
  static const std::regex duration("[0-9]+:[0-5][0-9]");
  for (std::int64_t seconds : {c.videoduration(), c.audioduration(), c.parentvideoduration()}) {
    fuzz::check(std::regex_match(chat::formatVideoDuration(seconds), duration),
                "a duration chip that is not minutes:seconds");
  }
}

void checkTagColours(const proto::Sender& sender) {
  for (const auto& group : sender.taggroups()) {
    std::string digits = group.color();
    std::erase(digits, '#');
    const auto colour = chat::parseColorDigits(digits);
    if (colour && digits.size() == 6) fuzz::check((*colour & kOpaque) == kOpaque, "an RGB tag colour not opaque");
    chat::parseStyleColor(nlohmann::json(group.color()));
  }
}

void checkAddresses(const proto::Content& c) {
  auto received = [](const std::string& address) {
    fuzz::check(chat::mediaSourceOf(address, false) != chat::MediaSource::localFile,
                "a received address taken for a file of this device");
  };
  for (const std::string* address : {&c.imageurl(), &c.videourl(), &c.fileurl(), &c.audiourl(),
                                     &c.parentimgurl(), &c.parentvideourl()}) {
    received(*address);
  }
  for (const auto& address : c.postimageurl()) received(address);
  // The player streams a source with a web scheme; anything else would name a file here.
  const std::string voice = chat::resolveVoiceSource(c.audiourl());
  fuzz::check(voice.empty() || voice.starts_with("https://") || voice.starts_with("http://"),
              "a voice message played from no web address");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  proto::MsgListResponseMsgItem wire;
  if (!wire.ParseFromArray(data, static_cast<int>(size))) return 0;
  // As decodeAnswer reads every answer: a message with an id that is not text is dropped.
  if (!core::mendTexts(wire).badId.empty()) return 0;
  const core::MessageItem item = chat::messageItemOf(wire);
  fuzz::checkTexts(item.content);

  checkPreview(item);
  checkTextBubble(item.content);
  checkButtons(item.content);
  checkForm(item.content);
  checkFile(item.content);
  checkMeasures(item.content);
  checkTagColours(wire.sender());
  checkAddresses(item.content);
  return 0;
}
