// RichMessageText: the text of a text message as one selectable label. Links and the chat's
// slash commands are underlined in grey and tappable (hand cursor), emoji are drawn a little
// larger, the rest is plain text. The label offers no menu of its own: a right click goes
// on to the bubble around it. Main loop only.
//
//   RichMessageText::Params p;
//   p.text = message.content().text();
//   p.textColor = palette.textPrimary;
//   p.commandNames = {"help"};
//   p.onCommandTap = [](const std::string& word) { ... };        // "/help"
//   p.onSelectionChanged = [](int a, int b) { ... };            // character offsets
//   auto* text = Gtk::make_managed<chat::RichMessageText>(std::move(p));
//
// The spans are built when the widget is made and again only when the text or the text
// colour change (setParams); a change of the command names alone keeps them.
//
// Sizes come from one measuring copy of the label's layout, laid out once unwrapped (natural
// width and height, minimum width = the widest character) and again only for a width that
// wraps: GtkLabel itself lays the text out at every width it is asked about and once more at
// width 0, which made each row brought into view while scrolling shape its text many times.
#pragma once

#include <gtkmm/label.h>
#include <pango/pango-layout.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/chat/views/rich_message_text_spans.h"
#include "ui/theme/palette.h"

namespace chat {

// Command spans when the caller gives no colour of its own.
inline constexpr ui::Argb kDefaultCommandColor = 0xFF2196F3;
inline constexpr ui::Argb kSpanUnderlineColor = 0xFF9E9E9E;
inline constexpr double kMessageFontSize = 14;
inline constexpr double kEmojiFontSize = 16;

class RichMessageText : public Gtk::Label {
 public:
  struct Params {
    std::string text;
    ui::Argb textColor = 0xFF000000;
    std::vector<std::string> commandNames;
    std::function<void(const std::string& command)> onCommandTap;
    std::optional<ui::Argb> linkColor;
    // Every change of the selection: the two ends in characters, in no particular order.
    std::function<void(int, int)> onSelectionChanged;
  };

  explicit RichMessageText(Params params);
  ~RichMessageText() override;

  void setParams(Params params);

  const std::vector<MessageSpan>& spans() const { return spans_; }
  // How often the spans were built, for tests.
  int buildCount() const { return buildCount_; }
  // What a tap on the span at `index` does (tests, keyboard activation).
  void tapSpan(std::size_t index);

  // Where tapped links go; app::openLink unless replaced.
  std::function<void(const std::string& url)> onTapLink;

 protected:
  bool on_button_press_event(GdkEventButton* event) override;

 private:
  void rebuildSpans();
  void disposeRecognizers();

  // The size measurement (see above); all sizes in Pango units unless named px.
  struct Measured {
    PangoLayout* layout = nullptr;  // the copy, owned
    int naturalWidth = 0;
    int naturalHeight = 0;
    int naturalBaseline = 0;
    int minimumWidth = 0;
    int wrappedPx = -1;  // the content width the copy is wrapped at now, or -1
    int wrappedHeight = 0;
    int wrappedBaseline = 0;
    // What the label's CSS box adds around the text, px.
    int extraWidth = 0;
    int extraHeight = 0;
    int extraTop = 0;
    int minWidthPx = 0;
    int minHeightPx = 0;
  };
  const Measured& measured() const;
  void forgetMeasure() const;
  void heightForWidth(int width, int& minimum, int& natural, int& minimumBaseline,
                      int& naturalBaseline) const;
  static void heightAndBaselineForWidth(GtkWidget* widget, int width, int* minimum, int* natural,
                                        int* minimumBaseline, int* naturalBaseline);
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum,
                                            int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum,
                                            int& natural) const override;
  void on_style_updated() override;
  void on_screen_changed(const Glib::RefPtr<Gdk::Screen>& previous) override;
  void on_direction_changed(Gtk::TextDirection previous) override;

  std::string markup() const;
  void reportSelection();

  Params params_;
  std::vector<MessageSpan> spans_;
  // What the spans were built for.
  std::string builtText_;
  std::optional<ui::Argb> builtColor_;
  int buildCount_ = 0;
  std::vector<sigc::connection> connections_;
  mutable Measured measured_;
  mutable bool haveMeasure_ = false;
};

}  // namespace chat
