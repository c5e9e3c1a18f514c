/*
 * Supplies the building blocks of the post editors: the tabs for the content type, the text field
 * with its hint, the toolbar, the layout with the tips panel, the app bar and the preview dialog.
 * The pieces don't know each other. Tabs and toolbar report clicks through callbacks, and their
 * owner answers with setCurrent, setMarkdown and setUploading, which change what is shown. The
 * layout follows its allocated width by itself, one idle turn later. Each piece that uses the
 * editor's style classes registers them first, so they can be built in any order.
 */
#include "features/community/views/editor_parts.h"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <utility>

#include "app/links/link_opener.h"
#include "core/config/settings.h"
#include "features/community/editor_word_count.h"
#include "features/community/post_editor_state.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/text/linkified_text.h"
#include "ui/text/markdown_view.h"
#include "ui/theme/palette.h"

namespace community {

namespace {

constexpr std::chrono::milliseconds kTabUnderlineFade{160};
constexpr int kTabUnderlineHeight = 2;
constexpr int kToolbarHeight = 48;
constexpr int kUploadSpinnerSize = 15;
constexpr int kPreviewWidth = 900;
// Used twice in showPostPreview, as the dialog's limit and as the card's requested height, so the
// two agree.
constexpr double kPreviewHeightShare = 0.85;
constexpr int kContentLineGap = 6;  // with 15 px text: a line height of about 1.9

// The grey and accent rules match the kind given to editorBarButton, and selected is switched by
// the tabs' select(); renaming a class here means changing it there too.
std::string editorCss(const ui::AppPalette&) {
  return ".post-editor { background-color: @background; }\n"
         ".post-editor-bar { padding: 10px 20px; }\n"
         ".post-editor-heading { font-size: 18px; font-weight: 600; color: @textPrimary; }\n"
         ".post-editor-bar-button { font-size: 13px; padding: 4px 12px; border-radius: 6px;"
         " color: @textPrimary; background: none; border: none; box-shadow: none; }\n"
         ".post-editor-bar-button.grey { color: @textSecondary; }\n"
         ".post-editor-bar-button.accent { color: #FFFFFF; background-image: none;"
         " background-color: @accent; }\n"
         ".post-editor-cost { font-size: 12px; color: @textSecondary; }\n"
         ".post-editor-divider { background-color: @separator; min-height: 1px;"
         " min-width: 1px; }\n"
         ".post-editor-tab { font-size: 14px; padding: 6px 10px; color: @textSecondary;"
         " font-weight: 400; background: none; border: none; box-shadow: none; }\n"
         ".post-editor-tab label { color: alpha(@textSecondary, 0.75); font-weight: 400; }\n"
         ".post-editor-tab.selected label { color: @textPrimary; font-weight: 600; }\n"
         ".post-editor-field { border: none; box-shadow: none; background: transparent;"
         " color: @textPrimary; }\n"
         ".post-editor-title { font-size: 28px; font-weight: 600; }\n"
         ".post-editor-input { font-size: 15px; font-weight: 400; }\n"
         ".post-editor-content, .post-editor-content text { font-size: 15px;"
         " background-color: transparent; color: @textPrimary; }\n"
         ".post-editor-hint { font-size: 15px; color: alpha(@textTertiary, 0.55); }\n"
         ".post-editor-toolbar { border-top: 1px solid @separator; }\n"
         ".post-editor-count { font-size: 12px; color: @textSecondary; }\n"
         ".post-editor-insert { font-size: 13px; color: @accent; background: none; border: none;"
         " box-shadow: none; }\n"
         ".post-editor-side-heading { font-size: 12px; font-weight: 700; color: @textSecondary; }\n"
         ".post-preview { background-color: @surface; border-radius: 12px; }\n"
         ".post-preview-heading { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
         ".post-preview-title { font-size: 20px; font-weight: 700; color: @textPrimary; }\n"
         ".post-preview-empty { font-size: 14px; color: @textSecondary; }\n";
}

// An empty box draws the line: the style gives it a minimum of 1 px both ways, and the parent
// stretches it along the other axis.
Gtk::Widget* editorDivider(Gtk::Orientation orientation) {
  auto* line = Gtk::make_managed<Gtk::Box>(orientation);
  line->get_style_context()->add_class("post-editor-divider");
  return line;
}

// Follows the desktop's GTK switch for animations; without a settings object the answer is no.
bool editorAnimationsOn(Gtk::Widget& widget) {
  auto settings = widget.get_settings();
  return settings && settings->property_gtk_enable_animations().get_value();
}

}  // namespace

void ensureEditorCss() { ui::ensureKitCss("community-post-editor", editorCss); }

// The two addresses are read from the settings at each call, so a text built earlier keeps the old
// ones.
std::string writingTipsMarkdown() {
  const core::Settings& s = core::settings();
  return "### 温馨小贴士\n"
         "1. 请注意文章质量，严禁灌水；\n"
         "2. 文章内容积极、健康，不得违反相关法规及栎桥 [用户协议](" +
         s.userAgreementUrl +
         ")；\n"
         "3. [Markdown语法参考](" +
         s.markdownGuideUrl + ")\n";
}

// Light or dark is decided once, when the view is built. A link without an address is ignored.
Gtk::Widget* buildWritingTips() {
  const bool dark = ui::appliedPaletteMode() == ui::ChatThemeMode::dark;
  return Gtk::make_managed<ui::MarkdownView>(
      writingTipsMarkdown(), dark,
      [](const std::string&, const std::string& href, const std::string&) {
        if (!href.empty()) app::openLink(href);
      });
}

void decorateEditorEntry(Gtk::Entry& entry, const std::string& hint, bool large) {
  ensureEditorCss();
  entry.set_has_frame(false);
  entry.set_placeholder_text(hint);
  auto style = entry.get_style_context();
  style->add_class("post-editor-field");
  style->add_class(large ? "post-editor-title" : "post-editor-input");
}

// One tab: its button and the underline under the label.
struct ContentTypeTabs::Tab {
  // The drawing area and the ticker are members, so the draw handler may capture this: it goes
  // away with the area it is connected to.
  explicit Tab(const std::string& label) : text(label), underline(area), tween(kTabUnderlineFade, ui::kEaseInOut) {
    button.set_relief(Gtk::RELIEF_NONE);
    button.set_focus_on_click(false);
    button.get_style_context()->add_class("post-editor-tab");
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* name = Gtk::make_managed<Gtk::Label>(label);
    column->pack_start(*name, false, false);
    area.set_size_request(-1, kTabUnderlineHeight);
    area.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
      const double alpha = opacity();
      // A fully faded underline paints nothing, yet the area keeps its 2 px, so the labels don't
      // shift when the choice changes.
      if (alpha <= 0) return true;
      const ui::Argb c = ui::palette().textPrimary;
      cr->set_source_rgba(ui::redOf(c), ui::greenOf(c), ui::blueOf(c), ui::alphaOf(c) * alpha);
      cr->rectangle(0, 0, area.get_allocated_width(), area.get_allocated_height());
      cr->fill();
      return true;
    });
    column->pack_start(area, false, false);
    button.add(*column);
    button.set_tooltip_text(label);
  }

  // One tween serves both directions. At an eased value of 0.25 the newly selected tab shows 0.25
  // and the one being left 0.75; at the end they stand at 1 and 0.
  double opacity() const {
    const double t = tween.value();
    return selected ? t : 1.0 - t;
  }

  // Returns early only when the state is unchanged and the fade has finished. The style class
  // changes at once, while the underline may still be fading.
  void select(bool on, bool animate) {
    if (on == selected && tween.progress() >= 1.0) return;
    selected = on;
    auto style = button.get_style_context();
    if (on) {
      style->add_class("selected");
    } else {
      style->remove_class("selected");
    }
    if (animate) {
      tween.start();
      // The ticker gets the tween's running state as its condition for redrawing.
      underline.ensure([this] { return tween.running(); });
    } else {
      // Jumping starts no ticker, so the redraw has to be asked for here.
      tween.jumpTo(1.0);
      area.queue_draw();
    }
  }

  std::string text;
  Gtk::Button button;
  Gtk::DrawingArea area;
  // Built from area and therefore declared after it: members are constructed in this order and
  // destroyed in reverse, so the ticker never outlives the area it refers to.
  ui::FrameTicker underline;
  ui::Tween tween;
  bool selected = false;
};

ContentTypeTabs::ContentTypeTabs(std::function<void(const std::string&)> onSelect)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8),
      plain_(std::make_unique<Tab>(kPlainTextLabel)),
      markdown_(std::make_unique<Tab>(kMarkdownLabel)),
      onSelect_(std::move(onSelect)) {
  ensureEditorCss();
  for (Tab* t : {plain_.get(), markdown_.get()}) {
    pack_start(t->button, false, false);
    // Puts the fade at its end, where an unselected tab has opacity 0; from the start position it
    // would show an underline.
    t->tween.jumpTo(1.0);
    // A click only reports the tab's label. The selection moves when the owner calls setCurrent,
    // so the owner can refuse or delay the switch. Capturing t is sound because the tabs live as
    // long as this box.
    t->button.signal_clicked().connect([this, t] {
      if (onSelect_) onSelect_(t->text);
    });
  }
}

// Defined here, where Tab is a complete type, because destroying the two owning pointers needs its
// definition.
ContentTypeTabs::~ContentTypeTabs() = default;

// The first call sets the tabs without a fade, as current_ is still empty; later ones fade if
// animations are on. Both tabs are told each time, so one fades in while the other fades out. A
// label matching neither deselects both.
void ContentTypeTabs::setCurrent(const std::string& label) {
  const bool animate = !current_.empty() && editorAnimationsOn(*this);
  current_ = label;
  plain_->select(label == kPlainTextLabel, animate);
  markdown_->select(label == kMarkdownLabel, animate);
}

// Any label other than the Markdown one yields the plain text tab; underline() chooses the same
// way.
Gtk::Button& ContentTypeTabs::tab(const std::string& label) {
  return label == kMarkdownLabel ? markdown_->button : plain_->button;
}

double ContentTypeTabs::underline(const std::string& label) const {
  return (label == kMarkdownLabel ? *markdown_ : *plain_).opacity();
}

EditorContentField::EditorContentField() {
  ensureEditorCss();
  view_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view_.set_pixels_above_lines(kContentLineGap);
  view_.set_pixels_below_lines(kContentLineGap);
  // Twice the gap, because two neighbouring paragraphs are parted by 6 px below one and 6 px above
  // the next. Wrapped lines thus get the same 12 px and the text looks evenly spaced.
  view_.set_pixels_inside_wrap(kContentLineGap * 2);
  view_.get_style_context()->add_class("post-editor-content");
  // Tab types a tab character here instead of moving the focus on.
  view_.set_accepts_tab(true);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(view_);
  scroller_.set_vexpand(true);
  add(scroller_);
  hint_.get_style_context()->add_class("post-editor-hint");
  hint_.set_halign(Gtk::ALIGN_START);
  hint_.set_valign(Gtk::ALIGN_START);
  // Matches the space above the first line of text, so the hint sits where typing will begin.
  hint_.set_margin_top(kContentLineGap);
  hint_.set_margin_start(2);
  add_overlay(hint_);
  // The hint lies over the text view; without this a click on it would not reach the text and
  // place the cursor.
  set_overlay_pass_through(hint_, true);
  // Runs on changes of the buffer, whether typed or set by code, and counts characters: a single
  // blank already hides the hint.
  buffer()->signal_changed().connect([this] { hint_.set_visible(buffer()->size() == 0); });
  view_.get_accessible()->set_name("正文");
}

void EditorContentField::setHint(const std::string& hint) { hint_.set_text(hint); }

EditorToolbar::EditorToolbar(Glib::RefPtr<Gtk::TextBuffer> buffer,
                             std::function<void()> onInsertImage)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      buffer_(std::move(buffer)),
      onInsertImage_(std::move(onInsertImage)) {
  ensureEditorCss();
  get_style_context()->add_class("post-editor-toolbar");
  set_size_request(-1, kToolbarHeight);
  insert_.set_relief(Gtk::RELIEF_NONE);
  insert_.get_style_context()->add_class("post-editor-insert");
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("insert-image-symbolic", Gtk::ICON_SIZE_MENU);
  spinner_.set_size_request(kUploadSpinnerSize, kUploadSpinnerSize);
  // Keeps a show_all on the page from revealing the spinner while nothing is uploading; only
  // setUploading shows it.
  spinner_.set_no_show_all(true);
  insertRow_.pack_start(spinner_, false, false);
  insertRow_.pack_start(*icon, false, false);
  insertRow_.pack_start(insertText_, false, false);
  insert_.add(insertRow_);
  insert_.set_valign(Gtk::ALIGN_CENTER);
  // Likewise the button stays hidden until setMarkdown(true). A show_all from outside now skips it
  // with its contents, which is why the row inside is shown separately below.
  insert_.set_no_show_all(true);
  insert_.signal_clicked().connect([this] {
    // The flag is tested as well as the button's sensitivity, so a click signal emitted by code
    // can't begin a second upload either.
    if (!uploading_ && onInsertImage_) onInsertImage_();
  });
  insertRow_.show_all();
  pack_start(insert_, false, false);
  count_.get_style_context()->add_class("post-editor-count");
  count_.set_valign(Gtk::ALIGN_CENTER);
  pack_end(count_, false, false);
  // The counter must exist before the first showCount(), which reads the count from it; after that
  // its callback keeps the label current.
  counter_ = std::make_unique<EditorWordCounter>(buffer_, [this] { showCount(); });
  showCount();
}

void EditorToolbar::showCount() {
  const std::string text = editorWordCountLabel(counter_->count());
  // A blank typed leaves the count as it was: no relayout for the same text.
  if (count_.get_text() != text) count_.set_text(text);
}

// Inserting a picture is offered for Markdown only, as it is written into the text as a Markdown
// reference.
void EditorToolbar::setMarkdown(bool markdown) {
  markdown_ = markdown;
  insert_.set_visible(markdown);
}

// Changes the flag, label, sensitivity and spinner together. The spinner is stopped as well as
// hidden, so it does not keep animating unseen.
void EditorToolbar::setUploading(bool uploading) {
  uploading_ = uploading;
  insertText_.set_text(uploading ? "上传中…" : "插入图片");
  insert_.set_sensitive(!uploading);
  spinner_.set_visible(uploading);
  if (uploading) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
}

EditorLayout::EditorLayout(Gtk::Widget& typeRow, Gtk::Widget& editorArea, Gtk::Widget& tips)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  ensureEditorCss();
  pack_start(*editorDivider(Gtk::ORIENTATION_HORIZONTAL), false, false);
  column_.pack_start(typeRow, false, false);
  column_.pack_start(editorArea, true, true);
  // Lets the writing column take the width left beside the tips panel, within which apply()
  // centres it through margins.
  column_.set_hexpand(true);
  row_.pack_start(column_, true, true);
  auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  panel->set_margin_start(16);
  panel->set_margin_end(16);
  panel->set_margin_top(16);
  auto* heading = Gtk::make_managed<Gtk::Label>("写作提示");
  heading->set_xalign(0);
  heading->get_style_context()->add_class("post-editor-side-heading");
  panel->pack_start(*heading, false, false);
  panel->pack_start(tips, false, false);
  sideScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  sideScroller_.add(*panel);
  side_.pack_start(*editorDivider(Gtk::ORIENTATION_VERTICAL), false, false);
  side_.pack_start(sideScroller_, true, true);
  side_.set_size_request(kEditorTipsWidth, -1);
  // The panel's visibility belongs to apply(), so a show_all from outside must not open it in a
  // narrow window. Its children are shown in the next step, leaving only the panel itself to
  // switch.
  side_.set_no_show_all(true);
  side_.show_all_children();
  row_.pack_end(side_, false, false);
  pack_start(row_, true, true);
}

// Shows the tips from the minimum width upwards, that width included, then centres the column in
// what remains. If the remaining width exceeds the maximum by 200 px, each side gets a margin of
// 100; if it is smaller, the difference is negative and the margin becomes 0.
void EditorLayout::apply(int width) {
  appliedWidth_ = width;
  const bool tips = width >= kEditorTipsMinWidth;
  side_.set_visible(tips);
  const int columnWidth = width - (tips ? kEditorTipsWidth : 0);
  const int margin = std::max(0, (columnWidth - kEditorMaxWidth) / 2);
  column_.set_margin_start(margin);
  column_.set_margin_end(margin);
}

void EditorLayout::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const int width = allocation.get_width();
  // The changes made by apply() cause another allocation. It comes with the same width and ends
  // here, which stops the cycle.
  if (width == appliedWidth_) return;
  // Stored before the check for a queued turn, so several allocations in a row, say 900, 950 and
  // 1000, lead to a single apply(1000).
  pendingWidth_ = width;
  // Showing the panel inside an allocation would relayout from within it: next turn.
  if (queued_) return;
  queued_ = true;
  // The callback holds its own share of the flag, so it can still read it when the layout is gone,
  // and must do so before touching any member.
  Glib::signal_idle().connect_once([this, alive = alive_] {
    if (!*alive) return;
    queued_ = false;
    apply(pendingWidth_);
  });
}

// The kind is added as a style class on top of the common one; null or "" gives the plain look.
// Only "accent" keeps the button's relief, the others are drawn flat.
Gtk::Button* editorBarButton(const std::string& label, const char* kind,
                             std::function<void()> onTap) {
  ensureEditorCss();
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  auto style = button->get_style_context();
  style->add_class("post-editor-bar-button");
  if (kind && *kind) style->add_class(kind);
  if (std::string(kind ? kind : "") != "accent") button->set_relief(Gtk::RELIEF_NONE);
  button->set_valign(Gtk::ALIGN_CENTER);
  button->signal_clicked().connect(std::move(onTap));
  return button;
}

Gtk::Widget* editorAppBar(const std::string& heading, const std::vector<Gtk::Widget*>& actions) {
  ensureEditorCss();
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bar->get_style_context()->add_class("post-editor-bar");
  auto* label = Gtk::make_managed<Gtk::Label>(heading);
  label->get_style_context()->add_class("post-editor-heading");
  bar->pack_start(*label, false, false);
  // pack_end places the first widget furthest right, so the list is walked backwards: actions A,
  // B, C appear as A, B, C from left to right.
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) bar->pack_end(**it, false, false);
  return bar;
}

// Only the content grows with the window; title and toolbar keep their natural height. The title
// and toolbar are passed in by reference and stay the caller's to keep.
Gtk::Widget* editorArea(Gtk::Entry& title, Gtk::Widget& content, Gtk::Widget& toolbar) {
  auto* area = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  area->set_margin_start(20);
  area->set_margin_end(20);
  area->set_margin_top(8);
  area->pack_start(title, false, false);
  area->pack_start(content, true, true);
  area->pack_start(toolbar, false, false);
  return area;
}

std::string contentHintOf(const std::string& label) {
  return label == kMarkdownLabel ? "开始写作，支持 Markdown 格式…" : "从这里开始写下你的想法…";
}

void showPostPreview(Gtk::Widget& context, const std::string& title, const std::string& content,
                     bool isMarkdown) {
  ensureEditorCss();
  int windowHeight = 0;
  // The height is measured now, from the window the context sits in. A window 1000 px high gives a
  // card of 850, and resizing it later does not change that request.
  if (auto* top = context.get_toplevel()) windowHeight = top->get_allocated_height();
  ui::ModalOptions options;
  options.maxWidth = kPreviewWidth;
  options.maxHeightFraction = kPreviewHeightShare;
  ui::pushDialog(
      context,
      [=](ui::DialogRoute& route) -> Gtk::Widget* {
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        card->get_style_context()->add_class("post-preview");
        card->set_size_request(kPreviewWidth, static_cast<int>(windowHeight * kPreviewHeightShare));
        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
        header->set_margin_start(20);
        header->set_margin_end(12);
        header->set_margin_top(12);
        header->set_margin_bottom(12);
        auto* heading = Gtk::make_managed<Gtk::Label>("文章预览");
        heading->get_style_context()->add_class("post-preview-heading");
        header->pack_start(*heading, false, false);
        auto* close = Gtk::make_managed<Gtk::Button>();
        close->set_relief(Gtk::RELIEF_NONE);
        close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
        close->set_tooltip_text("关闭预览");
        close->get_accessible()->set_name("关闭预览");
        close->signal_clicked().connect(ui::popWith(route));
        header->pack_end(*close, false, false);
        card->pack_start(*header, false, false);
        card->pack_start(*editorDivider(Gtk::ORIENTATION_HORIZONTAL), false, false);

        auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
        body->set_margin_start(24);
        body->set_margin_end(24);
        body->set_margin_top(20);
        body->set_margin_bottom(20);
        std::string oneLine = title;
        // Line breaks in the title become blanks, so "a\nb" reads "a b". The placeholder depends
        // on the title itself being empty, so a title of blanks is shown as it is.
        std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
        auto* titleLabel = Gtk::make_managed<Gtk::Label>(title.empty() ? "未填写标题" : oneLine);
        titleLabel->set_xalign(0);
        titleLabel->set_line_wrap(true);
        titleLabel->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
        titleLabel->set_selectable(true);
        titleLabel->get_style_context()->add_class("post-preview-title");
        body->pack_start(*titleLabel, false, false);
        // Tested before the format, so an empty post shows the same notice in both modes.
        if (content.empty()) {
          auto* empty = Gtk::make_managed<Gtk::Label>("暂无正文内容");
          empty->set_xalign(0);
          empty->get_style_context()->add_class("post-preview-empty");
          body->pack_start(*empty, false, false);
        } else if (isMarkdown) {
          // The mode is read when the dialog is built, so the body matches the palette applied at
          // that moment.
          const bool dark = ui::appliedPaletteMode() == ui::ChatThemeMode::dark;
          body->pack_start(*Gtk::make_managed<ui::MarkdownBody>(content, dark), false, false);
        } else {
          // Plain text is not parsed as Markdown: its marks stay visible as typed, and only
          // addresses become links, opened in an external application.
          auto* text = Gtk::make_managed<ui::LinkifiedText>(
              content, ui::TextStyle{.size = 15, .color = ui::palette().textPrimary},
              [](const std::string& url) {
                app::openLink(url, app::LaunchMode::externalApplication);
              });
          text->set_xalign(0);
          body->pack_start(*text, false, false);
        }
        // Only the body scrolls; the header with its close button is packed outside and stays in
        // reach however long the post is.
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller->set_vexpand(true);
        scroller->add(*body);
        card->pack_start(*scroller, true, true);
        card->show_all();
        return card;
      },
      options);
}

}  // namespace community
