// What a hit shows by its type, the form values, an HTML text the view refuses, a broken
// content, and media addresses that are not on the web.
#include <gtkmm/label.h>

#include <fstream>

#include "core/log/log.h"
#include "features/chat/views/audio_message_bubble.h"
#include "features/chat/views/post_row.h"
#include "features/contacts/pages/chat_history_content.h"
#include "tests/features/contacts/history/history_env.h"
#include "ui/common/tap_area.h"
#include "ui/text/html_parse.h"
#include "ui/text/html_view.h"
#include "ui/text/markdown_view.h"

namespace historytest {
namespace {

// Builds the widget for one hit and checks what it shows. show() wraps a type and a content string
// into a hit, hands it to buildChatHistoryContent() and puts the widget in the window, so that
// sizes can be checked; find() and labelOf() then look at the result. Each show() gives the window
// new content, so a test finishes with one widget before it asks for the next. HTML and Markdown
// views need the loop to run first, so the tests wait for ready().
class HistoryContentTest : public HistoryTest {
 protected:
  // The content of a hit of `type` with `content`, shown in the window.
  Gtk::Widget& show(int type, const std::string& content) {
    const nlohmann::json hit = standin::chatSearchHit("x1", 1, type, content, 1000);
    Gtk::Widget* body = contacts::buildChatHistoryContent(*container_, hit, kChat, "voice-1");
    // At its own height, as in a row.
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    // Set as the window's content directly, the widget would be stretched to the window's height
    // and the kHistoryImageHeight check would fail.
    column->pack_start(*body, Gtk::PACK_SHRINK);
    window_->setContent(*column);
    return *body;
  }
  template <class T>
  static T* find(Gtk::Widget& root) {
    return dynamic_cast<T*>(
        uitest::findWidget(root, [](Gtk::Widget& w) { return dynamic_cast<T*>(&w) != nullptr; }));
  }
  static std::string labelOf(Gtk::Widget& w) {
    auto* label = dynamic_cast<Gtk::Label*>(&w);
    // The marker makes a comparison fail with a readable value where a null label would crash.
    return label ? std::string(label->get_text()) : std::string("<not a label>");
  }
};

TEST_F(HistoryContentTest, EachTypeHasItsRenderer) {
  const std::string image = R"({"imageName":"p/1.png"})";
  EXPECT_EQ(labelOf(show(4, "季度总结.pdf")), "[文件]季度总结.pdf");
  EXPECT_EQ(labelOf(show(1, "早上好")), "早上好");
  EXPECT_EQ(labelOf(show(9, "以下为新消息")), "以下为新消息");
  for (int type : {2, 7}) {  // a sticker is drawn like a picture
    SCOPED_TRACE(type);
    Gtk::Widget& w = show(type, image);
    EXPECT_NE(uitest::findByClass(w, "image-thumbnail"), nullptr);
    EXPECT_LE(w.get_allocated_width(), contacts::kHistoryImageMaxWidth);
    EXPECT_EQ(w.get_allocated_height(), contacts::kHistoryImageHeight);
  }
  Gtk::Widget& video = show(10, R"({"videoUrl":"v/1.mp4","videoDuration":75})");
  EXPECT_NE(uitest::findByClass(video, "video-thumbnail"), nullptr);
  // The duration is in seconds: 75 is 1 minute and 15 seconds.
  EXPECT_NE(uitest::findLabel(video, "1:15"), nullptr);
  auto* voice = find<chat::VoiceMessageBubble>(show(11, R"({"audioUrl":"a/1.m4a","audioDuration":7})"));
  ASSERT_NE(voice, nullptr);
  // The stored name is joined to the audio base, and the message id checked below is the "voice-1"
  // given to the builder, not the hit's own "x1".
  EXPECT_EQ(voice->audioUrl(), service_->baseUrl() + "cdn/audio/a/1.m4a");
  EXPECT_EQ(voice->duration(), 7);
  EXPECT_EQ(voice->msgId(), "voice-1");
  auto* post = find<chat::PostCard>(show(
      6, R"({"postId":"5001","postTitle":"读书笔记","postContent":"感想","postContentType":"1"})"));
  ASSERT_NE(post, nullptr);
  EXPECT_NE(uitest::findLabel(*post, "读书笔记"), nullptr);
  auto* html = find<ui::HtmlView>(show(8, R"({"text":"<b>维护通知</b>"})"));
  ASSERT_NE(html, nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return html->ready(); }));
  EXPECT_FALSE(html->failed());
  auto* markdown = find<ui::MarkdownBody>(show(3, "## 要点"));
  ASSERT_NE(markdown, nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return markdown->ready(); }));
}

// The types listed are those whose content is a JSON object. The second and third broken values do
// parse, as an array and a string, but are no objects, so they too fall back to the raw content,
// quotes included.
TEST_F(HistoryContentTest, AContentThatIsNotItsTypesJsonShowsAsText) {
  for (int type : {2, 5, 6, 7, 8, 10, 11}) {
    SCOPED_TRACE(type);
    for (const std::string broken : {"不是JSON", "[1,2]", "\"text\""}) {
      Gtk::Widget& w = show(type, broken);
      EXPECT_EQ(labelOf(w), broken);
      EXPECT_TRUE(dynamic_cast<Gtk::Label&>(w).get_selectable());
    }
  }
}

TEST_F(HistoryContentTest, FormFieldsShowTheirValueByKind) {
  using nlohmann::json;
  // An empty string is a value for "input" but counts as not filled in for "textarea". A switch is
  // on for the JSON boolean true alone, so the text "true" gives 否. A checkbox joins its values
  // with a full-width comma. A kind without a rule, such as "rating", and a field that is no
  // object give an empty string.
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"type", "input"}, {"value", "张三"}}, "张三"},
      {{{"type", "input"}, {"value", nullptr}}, "未填写"},
      {{{"type", "input"}}, "未填写"},
      {{{"type", "input"}, {"value", ""}}, ""},
      {{{"type", "textarea"}, {"value", ""}}, "未填写"},
      {{{"type", "textarea"}, {"value", "靠窗"}}, "靠窗"},
      {{{"type", "radio"}, {"selectValue", ""}}, "未选择"},
      {{{"type", "select"}, {"selectValue", "杭州"}}, "杭州"},
      {{{"type", "select"}}, "未选择"},
      {{{"type", "switch"}, {"value", true}}, "是"},
      {{{"type", "switch"}, {"value", false}}, "否"},
      {{{"type", "switch"}, {"value", "true"}}, "否"},
      {{{"type", "checkbox"}, {"selectValues", json::array({"跑步", "骑行"})}}, "跑步，骑行"},
      {{{"type", "checkbox"}, {"selectValues", json::array()}}, "未选择"},
      {{{"type", "checkbox"}, {"selectValues", nullptr}}, "未选择"},
      {{{"type", "rating"}, {"value", 5}}, ""},
      {json("not a field"), ""},
  };
  for (const auto& [field, shown] : cases) {
    EXPECT_EQ(contacts::chatHistoryFormValue(field), shown) << field.dump();
  }
  // In a hit: one line per field, "：" for a field without a label.
  const json form = {{"formJson",
                      {{"a", {{"type", "switch"}, {"label", "用餐"}, {"value", true}}},
                       {"b", {{"type", "checkbox"}, {"selectValues", json::array()}}}}}};
  Gtk::Widget& w = show(5, form.dump());
  EXPECT_NE(uitest::findLabel(w, "用餐"), nullptr);
  EXPECT_NE(uitest::findLabel(w, "是"), nullptr);
  EXPECT_NE(uitest::findLabel(w, "："), nullptr);
  EXPECT_NE(uitest::findLabel(w, "未选择"), nullptr);
  // formJson as JSON text, as some senders write it.
  Gtk::Widget& text = show(5, json{{"formJson", form["formJson"].dump()}}.dump());
  EXPECT_NE(uitest::findLabel(text, "用餐"), nullptr);
}

TEST_F(HistoryContentTest, AnHtmlTextTheViewRefusesShowsTheErrorAndLogsIt) {
  std::vector<std::string> lines;
  auto previous = core::setAppLogSink([&](std::string_view l) { lines.emplace_back(l); });
  // The filler alone is as long as the limit, and the 7 bytes of the p tags take the text past it.
  const std::string huge = "<p>" + std::string(ui::kMaxHtmlTextBytes, 'a') + "</p>";
  auto* html = find<ui::HtmlView>(show(8, nlohmann::json{{"text", huge}}.dump()));
  ASSERT_NE(html, nullptr);
  // ready() also turns true for a refused text; failed() tells the two apart.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return html->ready(); }));
  // The sink writes to `lines` by reference, so the earlier sink goes back while `lines` is still
  // in scope.
  core::setAppLogSink(previous);
  EXPECT_TRUE(html->failed());
  EXPECT_NE(uitest::findLabel(*html, "HTML解析错误."), nullptr);
  bool logged = false;
  for (const auto& l : lines) logged = logged || l.rfind("html解析：", 0) == 0;
  EXPECT_TRUE(logged);
  // Deep nesting is flattened, not refused.
  std::string deep;
  for (int i = 0; i < 500; ++i) deep += "<div>";
  deep += "深处";
  auto* nested = find<ui::HtmlView>(show(8, nlohmann::json{{"text", deep}}.dump()));
  ASSERT_NE(nested, nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return nested->ready(); }));
  EXPECT_FALSE(nested->failed());
}

TEST_F(HistoryContentTest, MediaBasesOnThisDeviceShowAndOpenNothing) {
  testsupport::TempDir dir;
  const std::string png = historyPng(40, 30, 1, 0, 0);
  // The files do exist, so an empty view comes from the address, not from a missing file. One
  // picture serves for all three names, as nothing is to be played.
  for (const char* name : {"/p.png", "/v.mp4", "/a.m4a"}) {
    std::ofstream(dir.path() + name, std::ios::binary) << png;
  }
  core::Settings s = core::settings();
  s.imageCdnBase = dir.path() + "/";
  s.videoCdnBase = "file://" + dir.path() + "/";
  s.audioCdnBase = dir.path() + "/";
  core::setSettings(s);
  // Has to follow setSettings(), so that cdnBases() is worked out from the new addresses.
  core::resetCdnBases();
  EXPECT_EQ(contacts::historyMediaUrl(core::cdnBases().image, "p.png"), "");

  Gtk::Widget& image = show(2, R"({"imageName":"p.png"})");
  EXPECT_NE(uitest::findByClass(image, "thumbnail-empty"), nullptr);
  EXPECT_EQ(uitest::findByClass(image, "image-thumbnail"), nullptr);
  find<ui::TapArea>(image)->activate();
  uitest::settle();
  // show() has replaced box_ as the window's content, so dialogs are looked up from the current
  // child.
  EXPECT_TRUE(ui::openDialogs(*window_->window().get_child()).empty());

  Gtk::Widget& video = show(10, R"({"videoUrl":"v.mp4","videoDuration":3})");
  EXPECT_EQ(uitest::findByClass(video, "video-thumbnail"), nullptr);
  if (auto* tap = find<ui::TapArea>(video)) tap->activate();
  EXPECT_TRUE(openedVideos_.empty());

  auto* voice = find<chat::VoiceMessageBubble>(show(11, R"({"audioUrl":"a.m4a","audioDuration":3})"));
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->playableUrl(), "");

  // A web video still opens its player.
  s.videoCdnBase = service_->baseUrl() + "cdn/video/";
  core::setSettings(s);
  core::resetCdnBases();
  Gtk::Widget& web = show(10, R"({"videoUrl":"v.mp4","videoDuration":3})");
  // The whole list is compared, so this tap must open one video and the earlier ones must have
  // added nothing.
  find<ui::TapArea>(web)->activate();
  EXPECT_EQ(openedVideos_, std::vector<std::string>{service_->baseUrl() + "cdn/video/v.mp4"});
}

}  // namespace
}  // namespace historytest
