/*
 * Shows the report form and sends what it collects: a reason, a text and, if chosen, a picture.
 * openCommunityReportDialog() puts a ReportForm into a dialog with a sender bound to the reported
 * item, so the form knows nothing of that item. submit() checks the inputs, uploads the picture,
 * adds its address and then calls the sender. The waiting parts are detached coroutines that may
 * outlive the form; they hold shared alive flags, set to false by the destructors, and test them
 * before touching the form or tile again. A shared busy flag allows one submission at a time.
 */
#include "features/community/views/community_report_dialog.h"

#include <algorithm>

#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "app/toast/toast.h"
#include "core/async/worker.h"
#include "core/config/media_urls.h"
#include "core/log/log.h"
#include "features/community/api.h"
#include "features/community/community_answer.h"
#include "features/community/views/detail_parts.h"
#include "features/files/file_pickers.h"
#include "features/files/upload_key.h"
#include "features/files/upload_service.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/image_decode.h"
#include "ui/images/image_paint.h"

namespace community {

namespace {

constexpr int kReportInset = 20;
constexpr int kReportBoxHeight = 40;
constexpr int kReportButtonHeight = 34;
constexpr int kReportButtonGap = 12;
constexpr int kReportFieldMinLines = 3;
constexpr int kReportFieldMaxLines = 5;
constexpr int kReportLineHeight = 20;
constexpr int kReportFieldPadding = 8;
constexpr double kReportPictureVeil = 0.3;
constexpr char kReportDone[] = "举报成功";
constexpr char kReportFailed[] = "举报失败，请稍后重试";
constexpr char kReportUnreadable[] = "图片读取失败";
constexpr char kReportAddIcon[] = "images/remixIcon/add-line.svg";
constexpr char kReportEditIcon[] = "images/remixIcon/edit-line.svg";
constexpr ui::Argb kReportAddIconColor = 0xFF555555;
constexpr ui::Argb kReportEditIconColor = 0xFFFFFFFF;

// The textview and its text node are transparent so that the .report-field frame supplies the
// background and border. Both lower buttons use a 17px radius, half of kReportButtonHeight; change
// them together.
std::string reportCss(const ui::AppPalette&) {
  return ".report-dialog { background-color: @surface; border-radius: 12px; }\n"
         ".report-title { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
         ".report-caption { font-size: 14px; color: @textPrimary; }\n"
         "button.report-box { border: 1px solid @border; border-radius: 6px; box-shadow: none;"
         " background-image: none; background-color: @inputBackground; padding: 0 10px; }\n"
         ".report-box-text { font-size: 14px; color: @inputText; }\n"
         ".report-box-text.hint { color: @textHint; }\n"
         ".report-field { border: 1px solid @border; border-radius: 6px;"
         " background-color: @inputBackground; }\n"
         ".report-field textview, .report-field textview text { background-color: transparent;"
         " color: @inputText; font-size: 14px; }\n"
         ".report-field-hint { font-size: 14px; color: @textHint; }\n"
         "button.report-tile { border: 1px solid @border; border-radius: 4px; padding: 0;"
         " background-image: none; background-color: @inputBackground; box-shadow: none; }\n"
         "button.report-close { border-radius: 17px; border: 1px solid @accent; color: @accent;"
         " background-image: none; background-color: transparent; box-shadow: none; }\n"
         "button.report-close label { color: @accent; }\n"
         "button.report-submit { border-radius: 17px; border: none; box-shadow: none;"
         " background-image: linear-gradient(to right, @accent, shade(@accent, 1.2)); }\n"
         "button.report-submit label { color: #FFFFFF; }\n"
         "button.report-reason { font-size: 14px; padding: 6px 16px; }\n";
}

void ensureReportCss() { ui::ensureKitCss("community-report", reportCss); }

}  // namespace

// The texts are menu entries and also the reason value sent with the report, so rewording one
// changes what is sent. The list is built on the first call and kept, so the returned reference
// stays valid.
const std::vector<std::string>& reportReasons() {
  static const std::vector<std::string> reasons = {"色情低俗", "时政不实信息", "垃圾广告",
                                                   "青少年不宜", "辱骂攻击",     "侵犯权益",
                                                   "违法犯罪",   "开盒网暴",     "其他"};
  return reasons;
}

// The evidence tile's face: the picture filling the tile (cover) under its veil, or the
// empty tile's veil.
class ReportForm::Tile : public Gtk::DrawingArea {
 public:
  // size is in logical pixels for both sides. An emptyVeil of 0 or less paints nothing while there
  // is no picture.
  Tile(int size, double emptyVeil) : size_(size), emptyVeil_(emptyVeil) {
    set_size_request(size, size);
  }
  ~Tile() override { *alive_ = false; }

  bool hasPicture() const { return picture_.surface != nullptr; }

  // Decodes on a worker and keeps the former picture until the result is in. Each call takes a new
  // ticket: if a second file is chosen while the first is decoding, the first returns with ticket
  // 1, finds ticket_ at 2 and is dropped, so a slow old picture can't replace a newer one.
  void show(const std::string& path) {
    const unsigned ticket = ++ticket_;
    // Decoded in device pixels to stay sharp: a tile of 80 at scale factor 2 asks for 160.
    const int pixels = size_ * std::max(1, get_scale_factor());
    // The lambda captures nothing: a coroutine's parameters are copied into its frame, while
    // captures would vanish with the lambda object when show() returns. pickEvidence() and
    // submit() do the same.
    auto load = [](Tile* self, std::shared_ptr<bool> alive, unsigned ticket, std::string path,
                   int pixels) -> core::Task<void> {
      auto job = [path, pixels] { return ui::decodeImageFile(path, pixels, pixels); };
      ui::DecodedImage image;
      try {
        image = co_await core::runOnWorker(std::move(job));
      } catch (...) {
        // After a failure image is still empty, so the code below clears the old picture and the
        // tile shows its empty face.
        core::appLog("举报图片读取失败: " + core::describeError(std::current_exception()));
      }
      // alive is tested first because self may already be destroyed, and reading its ticket_ would
      // then be invalid.
      if (!*alive || ticket != self->ticket_) co_return;
      self->picture_ = std::move(image);
      self->queue_draw();
    };
    load(this, alive_, ticket, path, pixels).detach();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width();
    const double h = get_allocated_height();
    cairo_t* c = cr->cobj();
    if (picture_.surface) {
      ui::paintFitted(c, picture_.surface.get(), picture_.width, picture_.height, w, h,
                      ui::BoxFit::cover, ui::FilterQuality::medium, 1.0);
      // Painted after the picture: black at 0.3 darkens it so the white edit icon stands out.
      cr->set_source_rgba(0, 0, 0, kReportPictureVeil);
      cr->paint();
    } else if (emptyVeil_ > 0) {
      cr->set_source_rgba(0, 0, 0, emptyVeil_);
      cr->paint();
    }
    return true;
  }

 private:
  int size_;
  double emptyVeil_;
  ui::DecodedImage picture_;
  unsigned ticket_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

ReportForm::ReportForm(const std::string& title, ReportFormLook look, ReportSender send,
                       std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      look_(look),
      send_(std::move(send)),
      closeDialog_(std::move(close)) {
  ensureReportCss();
  get_style_context()->add_class("report-dialog");
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_margin_start(kReportInset);
  column->set_margin_end(kReportInset);
  column->set_margin_top(kReportInset);
  column->set_margin_bottom(kReportInset);

  title_.set_text(title);
  title_.get_style_context()->add_class("report-title");
  title_.set_xalign(0);
  if (look_.wrapTitle) {
    title_.set_line_wrap(true);
    title_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  } else {
    title_.set_ellipsize(Pango::ELLIPSIZE_END);
    title_.set_single_line_mode(true);
  }
  column->pack_start(title_, Gtk::PACK_SHRINK);

  const auto caption = [](const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->get_style_context()->add_class("report-caption");
    label->set_xalign(0);
    return label;
  };
  column->pack_start(*caption("请选择举报原因"), Gtk::PACK_SHRINK);
  reasonBox_.get_style_context()->add_class("report-box");
  reasonBox_.set_size_request(-1, kReportBoxHeight);
  reasonBox_.set_tooltip_text("举报原因");
  auto* boxLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  reasonText_.set_text("请选择");
  reasonText_.set_xalign(0);
  reasonText_.get_style_context()->add_class("report-box-text");
  reasonText_.get_style_context()->add_class("hint");
  boxLine->pack_start(reasonText_, Gtk::PACK_EXPAND_WIDGET);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  boxLine->pack_end(*arrow, Gtk::PACK_SHRINK);
  reasonBox_.add(*boxLine);
  reasonBox_.signal_clicked().connect([this] { openReasonMenu(); });
  column->pack_start(reasonBox_, Gtk::PACK_SHRINK);

  // The description: three to five lines, then it scrolls; the hint shows while empty.
  auto* frame = Gtk::make_managed<Gtk::Box>();
  frame->get_style_context()->add_class("report-field");
  auto* field = Gtk::make_managed<Gtk::Overlay>();
  frame->pack_start(*field, Gtk::PACK_EXPAND_WIDGET);
  auto* fieldScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  fieldScroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The natural height grows with the text between 60 pixels (3 × 20) and 100 (5 × 20); beyond
  // that the field scrolls instead of pushing the buttons further down.
  fieldScroller->set_min_content_height(kReportFieldMinLines * kReportLineHeight);
  fieldScroller->set_max_content_height(kReportFieldMaxLines * kReportLineHeight);
  fieldScroller->set_propagate_natural_height(true);
  field_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  field_.set_left_margin(kReportFieldPadding);
  field_.set_right_margin(kReportFieldPadding);
  field_.set_top_margin(kReportFieldPadding);
  field_.set_bottom_margin(kReportFieldPadding);
  field_.get_accessible()->set_name("举报内容");
  fieldScroller->add(field_);
  field->add(*fieldScroller);
  hint_.set_text("请填写举报内容，我们将尽快处理");
  hint_.get_style_context()->add_class("report-field-hint");
  hint_.set_halign(Gtk::ALIGN_START);
  hint_.set_valign(Gtk::ALIGN_START);
  hint_.set_margin_start(kReportFieldPadding);
  hint_.set_margin_top(kReportFieldPadding);
  hint_.set_line_wrap(true);
  field->add_overlay(hint_);
  // Without pass-through, a click on the hint would not reach the text view beneath and place the
  // cursor.
  field->set_overlay_pass_through(hint_, true);
  field_.get_buffer()->signal_changed().connect(
      [this] { hint_.set_visible(field_.get_buffer()->size() == 0); });
  column->pack_start(*frame, Gtk::PACK_SHRINK);

  column->pack_start(*caption("上传证据图片（可选）"), Gtk::PACK_SHRINK);
  tile_.get_style_context()->add_class("report-tile");
  tile_.set_tooltip_text("上传证据图片");
  tile_.set_halign(Gtk::ALIGN_START);
  auto* face = Gtk::make_managed<Gtk::Overlay>();
  tileArea_ = Gtk::make_managed<Tile>(look_.tileSize, look_.emptyTileVeil);
  face->add(*tileArea_);
  tile_.add(*face);
  tile_.signal_clicked().connect([this] { pickEvidence(); });
  column->pack_start(tile_, Gtk::PACK_SHRINK);
  // Has to follow tile_.add(), since setEvidencePath() finds the overlay through the button's
  // child.
  setEvidencePath("");

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kReportButtonGap);
  buttons->set_homogeneous(true);
  buttons->set_margin_top(look_.buttonsGap);
  for (Gtk::Button* b : {&close_, &submit_}) {
    b->set_size_request(-1, kReportButtonHeight);
    buttons->pack_start(*b, Gtk::PACK_EXPAND_WIDGET);
  }
  close_.get_style_context()->add_class("report-close");
  submit_.get_style_context()->add_class("report-submit");
  close_.signal_clicked().connect([this] {
    if (closeDialog_) closeDialog_();
  });
  submit_.signal_clicked().connect([this] { submit(); });
  column->pack_start(*buttons, Gtk::PACK_SHRINK);

  scroller->add(*column);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  hint_.set_visible(true);
}

// Coroutines from pickEvidence() and submit() read this flag after waiting.
ReportForm::~ReportForm() { *alive_ = false; }

void ReportForm::openReasonMenu() {
  // Built once; it goes with the drop-down box.
  if (menu_) {
    static_cast<Gtk::Popover*>(menu_)->popup();
    return;
  }
  auto* menu = Gtk::make_managed<Gtk::Popover>(reasonBox_);
  menu_ = menu;
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (const std::string& reason : reportReasons()) {
    auto* entry = Gtk::make_managed<Gtk::Button>(reason);
    entry->set_relief(Gtk::RELIEF_NONE);
    entry->get_style_context()->add_class("report-reason");
    if (auto* label = dynamic_cast<Gtk::Label*>(entry->get_child())) label->set_xalign(0);
    entry->signal_clicked().connect([this, menu, reason] {
      menu->popdown();
      chooseReason(reason);
    });
    list->pack_start(*entry, Gtk::PACK_SHRINK);
  }
  // popup() shows the popover itself, so its contents must be made visible beforehand.
  list->show_all();
  menu->add(*list);
  menu->set_position(Gtk::POS_BOTTOM);
  menu->popup();
}

void ReportForm::chooseReason(const std::string& reason) {
  reason_ = reason;
  reasonText_.set_text(reason);
  reasonText_.get_style_context()->remove_class("hint");
}

std::string ReportForm::content() const { return field_.get_buffer()->get_text(); }

// Turns true when a decode finishes, not when a file is chosen; after a failed decode it is false.
bool ReportForm::tileHasPicture() const { return tileArea_ && tileArea_->hasPicture(); }

// Remembers the file for submit() and swaps the icon: add for no picture, edit over a picture. The
// file is not uploaded until the report is submitted.
void ReportForm::setEvidencePath(const std::string& path) {
  evidencePath_ = path;
  auto* face = dynamic_cast<Gtk::Overlay*>(tile_.get_child());
  if (!face) return;
  // get_children() returns a copy of the list, so removing while looping is allowed; the managed
  // icon is destroyed as it leaves the overlay.
  for (Gtk::Widget* child : face->get_children()) {
    if (child != tileArea_) static_cast<Gtk::Container*>(face)->remove(*child);
  }
  const bool picture = !path.empty();
  auto* icon = tintedPicture(picture ? kReportEditIcon : kReportAddIcon, look_.tileIconSize,
                             picture ? kReportEditIconColor : kReportAddIconColor);
  icon->set_halign(Gtk::ALIGN_CENTER);
  icon->set_valign(Gtk::ALIGN_CENTER);
  face->add_overlay(*icon);
  face->set_overlay_pass_through(*icon, true);
  icon->show();
  if (picture) tileArea_->show(path);
}

void ReportForm::pickEvidence() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  auto run = [](ReportForm* self, std::shared_ptr<bool> alive,
                GtkWindow* parent) -> core::Task<void> {
    auto picking = files::pickJpgPngImage(parent);
    std::vector<files::PickedFile> picked = co_await std::move(picking);
    // Closed without a choice: the image chosen before stays.
    if (picked.empty() || !*alive) co_return;
    self->setEvidencePath(picked.front().path);
  };
  run(this, alive_, window ? window->gobj() : nullptr).detach();
}

// Checks run in the form's order and name the first missing input. Past them the input is copied,
// so edits made while the report is under way do not affect it.
void ReportForm::submit() {
  // Still set while an earlier report is under way, so a second click can't send it twice.
  if (*busy_) return;
  if (!reason_ || reason_->empty()) {
    app::showToast("请选择举报原因");
    return;
  }
  const std::string text = content();
  if (text.empty()) {
    app::showToast("请填写举报内容");
    return;
  }
  *busy_ = true;
  // Everything needed for sending is handed over by value, so the report is completed even if the
  // dialog closes meanwhile; self is used only after alive was checked.
  auto run = [](ReportForm* self, std::shared_ptr<bool> alive, std::shared_ptr<bool> busy,
                ReportSender send, ReportInput input, std::string path) -> core::Task<void> {
    app::LoadingScope loading;
    if (!path.empty()) {
      bool unreadable = false;
      bool failed = false;
      try {
        auto keying = files::UploadService::uploadKeyForFile(path);
        std::string key = co_await std::move(keying);
        auto uploading = files::UploadService::uploadWithToken(path, key);
        files::PutResult stored = co_await std::move(uploading);
        // The address is built from the key the upload reports back, not from the one asked for.
        input.url = core::imageUrlForKey(stored.key);
      } catch (const files::FileReadError& e) {
        core::appLog(std::string("举报图片读取失败: ") + e.what());
        unreadable = true;
      } catch (...) {
        core::appLog("举报图片上传失败: " + core::describeError(std::current_exception()));
        failed = true;
      }
      // A report never goes out without its chosen picture: either failure ends here, with busy
      // released and the inputs kept for another try.
      if (unreadable || failed) {
        loading.close();
        *busy = false;
        if (unreadable && *alive) app::showToast(kReportUnreadable);
        co_return;
      }
    }
    std::string body;
    bool sendFailed = false;
    try {
      auto sending = send(std::move(input));
      body = co_await std::move(sending);
    } catch (...) {
      core::appLog("创建失败");
      sendFailed = true;
    }
    // Closed and released before the alive test, so both happen even when the form is gone.
    loading.close();
    *busy = false;
    if (!*alive) co_return;
    const CommunityAnswer answer = decodeCommunityAnswer(body);
    if (!sendFailed && answer.ok()) {
      app::showToast(kReportDone);
      // Copied out of the form before the call, because closing may destroy the form, and the
      // member with it, while the function runs.
      if (auto close = self->closeDialog_) close();
      co_return;
    }
    // Refused or not delivered: the user's inputs stay for another try.
    app::showToast(!sendFailed && !body.empty() && !answer.msg.empty() ? answer.msg
                                                                        : kReportFailed);
  };
  // The order is reason, content, url; the url is filled in after the upload.
  run(this, alive_, busy_, send_, ReportInput{*reason_, text, ""}, evidencePath_).detach();
}

// Binds typ and id now and gets the input later, which lets ReportForm serve other kinds of
// content with another sender. Mind the argument order of the call: content, url, reason.
ReportSender sendCommunityReport(int typ, std::int64_t id) {
  return [typ, id](ReportInput input) {
    return reportCommunityContent(typ, id, std::move(input.content), std::move(input.url),
                                  std::move(input.reason));
  };
}

std::shared_ptr<ui::DialogRoute> openCommunityReportDialog(Gtk::Widget& context,
                                                           const std::string& subject, int typ,
                                                           std::int64_t id) {
  std::string title = subject;
  // Line breaks would split the title. Each character is replaced singly, so a carriage return
  // followed by a newline becomes two spaces.
  for (char& c : title) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // The builder captures by reference, title included, so it must run before this function
  // returns. With barrierDismissible the dialog can be closed at any moment, even during an
  // upload, so the form's coroutines can't do without their alive checks.
  return ui::pushDialog(
      context,
      [&](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<ReportForm>(title, ReportFormLook{},
                                             sendCommunityReport(typ, id), ui::popWith(route));
      },
      ui::ModalOptions{.barrierDismissible = true, .maxWidth = kReportDialogMaxWidth});
}

}  // namespace community
