/*
 * Builds the widget for the content of one chat-history hit. buildChatHistoryContent reads the
 * hit's type and content text, parses the text when the type carries JSON, and passes the object
 * to the builder for that type. The builders pick out their fields and hand them to the thumbnail,
 * voice, post and HTML widgets used elsewhere, with media addresses first going through
 * historyMediaUrl. Whenever no builder produces a widget, the raw content is shown as plain text.
 * The widgets are managed, so the container they are packed into owns them.
 */
#include "features/contacts/pages/chat_history_content.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>
#include <utility>

#include "core/config/media_config.h"
#include "core/text/json_text.h"
#include "features/chat/message_media.h"
#include "features/chat/views/audio_message_bubble.h"
#include "features/chat/views/post_row.h"
#include "features/chat/views/row_slots.h"
#include "features/contacts/pages/chat_history_search.h"
#include "features/files/media_thumbnails.h"
#include "ui/common/kit_css.h"
#include "ui/common/max_size_bin.h"
#include "ui/common/tap_area.h"
#include "ui/images/image_viewer.h"
#include "ui/text/html_view.h"
#include "ui/text/markdown_view.h"
#include "ui/theme/palette.h"

namespace contacts {

namespace {

// Values of the hit's `type` field. Numbers without a constant here, such as 1 or 9, reach the
// default case and show as plain text.
constexpr int kHistoryTypeImage = 2;
constexpr int kHistoryTypeMarkdown = 3;
constexpr int kHistoryTypeFile = 4;
constexpr int kHistoryTypeForm = 5;
constexpr int kHistoryTypePost = 6;
constexpr int kHistoryTypeSticker = 7;
constexpr int kHistoryTypeHtml = 8;
constexpr int kHistoryTypeVideo = 10;
constexpr int kHistoryTypeVoice = 11;
constexpr char kHistoryNoLabel[] = "：";

// Text colours are given by name, as in @textPrimary, so nothing is read from the palette
// argument. The post card keeps a fixed white in either mode.
std::string historyContentCss(const ui::AppPalette&) {
  return ".history-text { font-size: 14px; color: @textPrimary; }\n"
         ".history-form-label { font-size: 13px; color: @textSecondary; }\n"
         ".history-form-value { font-size: 13px; color: @textPrimary; }\n"
         ".history-post-card { background-color: #FFFFFF; border-radius: 6px; padding: 8px; }\n";
}

// Asked anew for each widget built, because the Markdown and HTML views take the mode as a
// constructor argument.
bool historyDark() { return ui::appliedPaletteMode() == ui::ChatThemeMode::dark; }

Gtk::Label* historyPlainText(const std::string& text, const char* cssClass = "history-text") {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_selectable(true);
  // Has to follow set_selectable, which makes a GTK label focusable. The text can still be
  // selected with the mouse, but it stays out of the Tab order.
  label->set_can_focus(false);
  label->set_line_wrap(true);
  // Breaks inside a word when the word alone is wider than the row, as with a long link, so that
  // it cannot force the row wider.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0);
  label->set_halign(Gtk::ALIGN_FILL);
  return label;
}

Gtk::Widget* historyCapped(Gtk::Widget* child, int maxWidth, int maxHeight = -1, bool clip = false) {
  auto* bin = Gtk::make_managed<ui::MaxSizeBin>(maxWidth, maxHeight, clip);
  // Keeps a small child at its own width at the left edge instead of stretching it across the row.
  bin->set_halign(Gtk::ALIGN_START);
  bin->add(*child);
  return bin;
}

// The JSON object a structured type carries in `content`, or a discarded value.
nlohmann::json historyContentObject(const std::string& content) {
  // Valid JSON is not enough: the text "42" parses but has no fields. Anything but an object
  // becomes a discarded value, so the caller needs just one test.
  nlohmann::json object = core::parseJson(content);
  if (!object.is_object()) return nlohmann::json(nlohmann::json::value_t::discarded);
  return object;
}

Gtk::Widget* historyImage(const nlohmann::json& content) {
  const std::string url =
      historyMediaUrl(core::cdnBases().image, historyText(content, "imageName"));
  Gtk::Widget* thumb = files::buildImageThumbnail(url, 0, kHistoryImageHeight, false);
  auto* tap = Gtk::make_managed<ui::TapArea>(std::function<void()>(), "查看图片");
  tap->set_visible_window(false);
  tap->add(*thumb);
  // Set after construction because the viewer needs the tap area itself as its context. The
  // address is captured by value, as the local ends with this function.
  tap->setOnTap([tap, url] {
    if (!url.empty()) ui::showImageViewer(*tap, url);
  });
  auto* box = historyCapped(tap, kHistoryImageMaxWidth, kHistoryImageHeight, true);
  // Requests the full 100 pixels whatever the thumbnail asks for, so the row's height does not
  // depend on the picture.
  box->set_size_request(-1, kHistoryImageHeight);
  return box;
}

Gtk::Widget* historyForm(const nlohmann::json& content) {
  // The contains test is needed: operator[] on a const JSON object must not be given a missing
  // key. The form may be nested JSON or a string that holds JSON, which the next line unpacks.
  nlohmann::json form = content.contains("formJson") ? content["formJson"] : nlohmann::json();
  if (form.is_string()) form = core::parseJson(form.get<std::string>());
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  // An unusable form yields an empty column, not null, so the raw content is not shown in its
  // place.
  if (!form.is_object() && !form.is_array()) return column;
  // Iterating a JSON object visits its values, so an array of fields and an object keyed by field
  // name both work. The object's fields come in key order, as nlohmann::json sorts them.
  for (const nlohmann::json& field : form) {
    if (!field.is_object()) continue;
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    const std::string label = historyText(field, "label");
    auto* key = historyPlainText(label.empty() ? kHistoryNoLabel : label, "history-form-label");
    // The same fixed width on each label lines the values up in a column.
    key->set_size_request(kHistoryFormLabelWidth, -1);
    key->set_halign(Gtk::ALIGN_START);
    key->set_valign(Gtk::ALIGN_START);
    line->pack_start(*key, Gtk::PACK_SHRINK);
    line->pack_start(*historyPlainText(chatHistoryFormValue(field), "history-form-value"),
                     Gtk::PACK_EXPAND_WIDGET);
    column->pack_start(*line, Gtk::PACK_SHRINK);
  }
  return column;
}

Gtk::Widget* historyVideo(const nlohmann::json& content) {
  const std::string url = historyMediaUrl(core::cdnBases().video, historyText(content, "videoUrl"));
  // The tap comes from the thumbnail itself, which is there while it runs.
  auto self = std::make_shared<Gtk::Widget*>(nullptr);
  // The tap handler needs the thumbnail, which exists only once this call returns. A shared cell
  // is captured instead and filled right afterwards; until then it holds null and a tap does
  // nothing.
  Gtk::Widget* thumb = files::buildVideoThumbnail(
      url, historyNumber(content, "videoDuration"), false, [self, url] {
        // The slot is read at tap time, not at build time, so a viewer installed after the row was
        // built is still found.
        auto& open = chat::rowSlots().openVideoViewer;
        if (*self && !url.empty() && open) open(**self, url);
      });
  *self = thumb;
  return historyCapped(thumb, kHistoryMediaMaxWidth);
}

Gtk::Widget* historyVoice(core::Container& container, const nlohmann::json& content,
                          const std::string& chatId, const std::string& voiceId) {
  const std::string url = historyMediaUrl(core::cdnBases().audio, historyText(content, "audioUrl"));
  auto* voice = Gtk::make_managed<chat::VoiceMessageBubble>(
      container, "left", historyNumber(content, "audioDuration"), url, voiceId, chatId);
  return historyCapped(voice, kHistoryMediaMaxWidth);
}

Gtk::Widget* historyPost(core::Container& container, const nlohmann::json& content) {
  auto* card = Gtk::make_managed<chat::PostCard>(
      container, historyText(content, "postContent"), historyText(content, "postTitle"),
      historyText(content, "postContentType"), historyText(content, "postId"));
  card->get_style_context()->add_class("history-post-card");
  return historyCapped(card, chat::kPostCardMaxWidth);
}

Gtk::Widget* historyHtml(const nlohmann::json& content) {
  return Gtk::make_managed<ui::HtmlView>(historyText(content, "text"), historyDark(),
                                         ui::LinkHandler{}, &ui::htmlErrorWidget);
}

}  // namespace

std::string historyMediaUrl(const std::string& base, const std::string& key) {
  // Tested before joining, since the base alone could pass as a web address and an absent file
  // would then look like a real one.
  if (key.empty()) return {};
  std::string url = base + key;
  return chat::mediaSourceOf(url, false) == chat::MediaSource::web ? url : std::string();
}

Gtk::Widget* buildChatHistoryContent(core::Container& container, const nlohmann::json& hit,
                                     const std::string& chatId, const std::string& voiceId) {
  ui::ensureKitCss("contacts-history-content", historyContentCss);
  const std::string content = historyText(hit, "content");
  const int type = static_cast<int>(historyNumber(hit, "type"));
  Gtk::Widget* body = nullptr;
  switch (type) {
    case kHistoryTypeFile:
      body = historyPlainText(kHistoryFilePrefix + content);
      break;
    case kHistoryTypeMarkdown:
      body = Gtk::make_managed<ui::MarkdownBody>(content, historyDark());
      break;
    case kHistoryTypeImage:
    case kHistoryTypeSticker:
    case kHistoryTypeForm:
    case kHistoryTypeVideo:
    case kHistoryTypeVoice:
    case kHistoryTypePost:
    case kHistoryTypeHtml: {
      const nlohmann::json object = historyContentObject(content);
      if (object.is_discarded()) break;  // not the JSON its type needs: the text below
      // The case labels limit `type` to these seven values, so exactly one of the tests matches.
      // The parsed object ends with this block, so a callback must capture copies of what it
      // needs, as the image and video handlers do.
      if (type == kHistoryTypeImage || type == kHistoryTypeSticker) body = historyImage(object);
      if (type == kHistoryTypeForm) body = historyForm(object);
      if (type == kHistoryTypeVideo) body = historyVideo(object);
      if (type == kHistoryTypeVoice) body = historyVoice(container, object, chatId, voiceId);
      if (type == kHistoryTypePost) body = historyPost(container, object);
      if (type == kHistoryTypeHtml) body = historyHtml(object);
      break;
    }
    default:
      break;
  }
  if (!body) body = historyPlainText(content);
  // The rich views show their own parts (a closed details block stays hidden).
  if (dynamic_cast<ui::HtmlView*>(body) || dynamic_cast<ui::MarkdownBody*>(body)) {
    body->show();
  } else {
    body->show_all();
  }
  return body;
}

}  // namespace contacts
