/*
 * Builds the form that creates or edits a board and runs its save as a detached coroutine. The
 * constructor fills the fields from a given board map, and a picked file replaces the avatar and
 * marks it as changed. Saving copies the values it needs, uploads the avatar if required, sends
 * the request and hands a result map to the route's closer. The page shares two heap flags with
 * its coroutines: one blocks a second save while the first runs, the other tells them whether the
 * page still exists.
 */
#include "features/community/views/board_form_page.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <cmath>
#include <exception>

#include "app/toast/toast.h"
#include "core/config/media_urls.h"
#include "core/log/log.h"
#include "core/text/json_text.h"
#include "features/community/api.h"
#include "features/community/board_admin.h"
#include "features/community/community_answer.h"
#include "features/community/views/board_avatar_preview.h"
#include "features/community/views/board_dialog.h"
#include "features/files/upload_service.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/assets.h"

namespace community {

namespace {

constexpr int kFormAvatarSide = 72;
constexpr int kFormCameraWidth = 25;
constexpr int kFormCameraHeight = 19;
constexpr double kFormAvatarVeil = 0.26;
constexpr int kFormButtonWidth = 106;
constexpr int kFormButtonHeight = 34;
constexpr int kFormInset = 24;
constexpr char kFormCamera[] = "images/dashboard/dashboard_camera.png";
constexpr char kFormPickText[] = "点击上传板块头像";
constexpr char kFormRepickText[] = "重新选择";

// The dark round veil with the camera over the avatar.
Gtk::Widget* cameraVeil() {
  auto* veil = Gtk::make_managed<Gtk::DrawingArea>();
  veil->set_size_request(kFormAvatarSide, kFormAvatarSide);
  // The circle is centred and its diameter is the shorter side, so an allocation of 90 by 72 still
  // gives a circle of radius 36.
  veil->signal_draw().connect([veil](const Cairo::RefPtr<Cairo::Context>& cr) {
    const double w = veil->get_allocated_width();
    const double h = veil->get_allocated_height();
    cr->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * M_PI);
    cr->set_source_rgba(0, 0, 0, kFormAvatarVeil);
    cr->fill();
    return true;
  });
  return veil;
}

Gtk::Widget* cameraImage() {
  auto* image = Gtk::make_managed<Gtk::Image>();
  // create_from_file throws when the picture is missing or unreadable; a themed icon then takes
  // its place and the form still opens. The last argument, false, scales to exactly 25 by 19
  // without keeping the proportions.
  try {
    image->set(Gdk::Pixbuf::create_from_file(ui::assetPath(kFormCamera), kFormCameraWidth,
                                             kFormCameraHeight, false));
  } catch (const Glib::Error&) {
    image->set_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_BUTTON);
  }
  image->set_halign(Gtk::ALIGN_CENTER);
  image->set_valign(Gtk::ALIGN_CENTER);
  return image;
}

// The answer as a JSON map, or none when it is not one (also the "" of a lost request).
std::optional<nlohmann::json> answerMap(const std::string& body) {
  nlohmann::json doc = core::parseJson(body);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

}  // namespace

BoardFormPage::BoardFormPage(ui::DialogRoute& route, std::optional<nlohmann::json> board)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14), board_(std::move(board)) {
  ensureBoardAdminCss();
  get_style_context()->add_class("board-form");
  set_size_request(kBoardFormWidth, kBoardFormHeight);
  done_ = popWithMap(route);
  // initBoardForm: edit mode takes the board's name and avatar, each "" when absent.
  if (board_) {
    avatar_ = boardTextOf(*board_, "avatar");
    name_.set_text(boardTextOf(*board_, "name"));
  }

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  column->set_margin_start(kFormInset);
  column->set_margin_end(kFormInset);
  column->set_margin_top(kFormInset + 8);
  column->set_margin_bottom(kFormInset);
  column->set_valign(Gtk::ALIGN_CENTER);

  auto* face = Gtk::make_managed<Gtk::Overlay>();
  preview_ = Gtk::make_managed<BoardAvatarPreview>(kFormAvatarSide);
  face->add(*preview_);
  // The veil is added first so that the camera is drawn on top of it. Pass-through lets clicks on
  // both layers reach the button around them.
  for (Gtk::Widget* layer : {cameraVeil(), cameraImage()}) {
    face->add_overlay(*layer);
    face->set_overlay_pass_through(*layer, true);
  }
  avatarButton_.add(*face);
  avatarButton_.get_style_context()->add_class("board-avatar-pick");
  avatarButton_.set_tooltip_text("板块头像");
  avatarButton_.set_halign(Gtk::ALIGN_CENTER);
  avatarButton_.signal_clicked().connect([this] { pickBoardAvatar(); });
  column->pack_start(avatarButton_, Gtk::PACK_SHRINK);

  avatarText_.get_style_context()->add_class("board-avatar-text");
  avatarText_.set_halign(Gtk::ALIGN_CENTER);
  avatarText_.signal_clicked().connect([this] { pickBoardAvatar(); });
  column->pack_start(avatarText_, Gtk::PACK_SHRINK);

  name_.set_placeholder_text("名称");
  name_.get_style_context()->add_class("board-name");
  name_.get_accessible()->set_name("名称");
  name_.set_activates_default(false);
  column->pack_start(name_, Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  buttons->set_halign(Gtk::ALIGN_CENTER);
  buttons->set_margin_top(8);
  for (Gtk::Button* b : {&close_, &save_}) {
    b->set_size_request(kFormButtonWidth, kFormButtonHeight);
    buttons->pack_start(*b, Gtk::PACK_SHRINK);
  }
  close_.get_style_context()->add_class("board-close");
  save_.get_style_context()->add_class("board-save");
  // Closes the route without a map, unlike `done_`, which a successful save calls.
  close_.signal_clicked().connect(ui::popWith(route));
  save_.signal_clicked().connect([this] { saveBoardForm(); });
  column->pack_start(*buttons, Gtk::PACK_SHRINK);

  pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // showAvatar dereferences `preview_`, so it has to run after the preview is built. It also gives
  // the text button its first label.
  showAvatar();
}

// Coroutines hold their own reference to the flag, so it outlives the page and reads false from
// here on.
BoardFormPage::~BoardFormPage() { *alive_ = false; }

void BoardFormPage::showAvatar() {
  // Only a file picked in this form is read from disk; the board's own value never is.
  preview_->setValue(avatar_, avatarChanged_ ? avatar_ : std::string());
  // A board that already has an avatar opens with the repick text; an empty avatar gives the
  // first-pick text.
  avatarText_.set_label(avatar_.empty() ? kFormPickText : kFormRepickText);
}

void BoardFormPage::pickBoardAvatar() {
  // get_toplevel returns the topmost widget even when that is no window; the cast then gives null
  // and the picker gets no parent.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // The lambda captures nothing and takes its values as parameters, which the coroutine frame
  // keeps. Captures would die with the lambda when this method returns, while the picker is still
  // open.
  auto run = [](BoardFormPage* self, std::shared_ptr<bool> alive,
                GtkWindow* parent) -> core::Task<void> {
    auto picking = files::pickAvatarImage(parent);
    std::vector<files::PickedFile> picked = co_await std::move(picking);
    // The form may have been closed while the picker was open, so `self` must not be touched
    // before this check.
    if (!*alive) co_return;
    self->takePickedAvatar(picked);
  };
  run(this, alive_, window ? window->gobj() : nullptr).detach();
}

void BoardFormPage::takePickedAvatar(const std::vector<files::PickedFile>& picked) {
  if (picked.empty() || picked.front().path.empty()) return;
  // A refused file changes nothing: the earlier pick or the board's own avatar stays, and so does
  // the changed flag.
  if (!boardAvatarSizeAccepted(picked.front().size)) {
    app::showToast(kBoardAvatarTooLarge);
    return;
  }
  // `avatar_` now holds a local path instead of an address. The flag tells the two apart for the
  // preview and for the save, so both must be set together.
  avatar_ = picked.front().path;
  avatarChanged_ = true;
  showAvatar();
}

void BoardFormPage::saveBoardForm() {
  if (*busy_) return;
  const std::string name = name_.get_text();
  // Checked before the busy flag is set, so returning here leaves the form ready for another try.
  if (auto problem = boardFormProblem(avatar_, name)) {
    app::showToast(*problem);
    return;
  }
  *busy_ = true;
  const bool edit = editMode();
  const std::int64_t id = edit ? boardIntOf(*board_, "id") : 0;
  // Creating always uploads. Editing uploads only after a pick; otherwise the stored address is
  // sent back unchanged.
  const bool upload = !edit || avatarChanged_;
  // The coroutine gets copies and no pointer to the page, so closing the form does not stop a
  // running save. The toasts still appear, and just the final `done` call depends on `alive`.
  auto run = [](std::shared_ptr<bool> alive, std::shared_ptr<bool> busy,
                std::function<void(nlohmann::json)> done, bool edit, std::int64_t id,
                std::string name, std::string avatar, bool upload) -> core::Task<void> {
    app::LoadingScope loading;
    const char* failedText = edit ? "修改失败" : "创建失败";
    std::string url = avatar;
    if (upload) {
      // Any error of the key or the upload: the indicator goes and the input stays.
      bool uploaded = false;
      try {
        auto keying = files::UploadService::uploadKeyForFile(avatar);
        std::string key = co_await std::move(keying);
        // An empty key skips the upload and leaves `uploaded` false, so it ends in the same exit
        // as an exception.
        if (!key.empty()) {
          auto uploading = files::UploadService::uploadWithToken(avatar, key);
          files::PutResult stored = co_await std::move(uploading);
          // The address comes from the key the upload returned, not from the one requested.
          url = core::imageUrlForKey(stored.key);
          uploaded = true;
        }
      } catch (...) {
        core::appLog("板块头像上传失败: " + core::describeError(std::current_exception()));
      }
      if (!uploaded) {
        loading.close();
        *busy = false;
        app::showToast(files::kImageUploadFailed);
        co_return;
      }
    }
    std::string body;
    try {
      auto sending = edit ? editBoard(id, name, url) : createBoard(name, url);
      body = co_await std::move(sending);
    } catch (...) {
      core::appLog(std::string(failedText) + ": " + core::describeError(std::current_exception()));
      // With an empty body a thrown error takes the same path as an unreadable answer: answerMap
      // gives none and the general failure text appears.
      body.clear();
    }
    // The indicator and the busy flag are released before the answer is judged, so the exits below
    // need no cleanup of their own.
    loading.close();
    *busy = false;
    const std::optional<nlohmann::json> doc = answerMap(body);
    if (!doc) {
      app::showToast(failedText);
      co_return;
    }
    const CommunityAnswer answer = decodeCommunityAnswer(body);
    if (!answer.ok()) {
      app::showToast(answer.msg.empty() ? failedText : answer.msg);
      co_return;
    }
    // Name and address are the values sent, not read back from the answer; a new board's id is the
    // one value taken from it.
    nlohmann::json result;
    if (edit) {
      result = {{"id", id}, {"name", name}, {"avatar", url}};
    } else {
      result = {{"id", boardIntOf(answer.data, "id")},
                {"name", name},
                {"avatar", url},
                {"memberNum", 0},
                {"groupNum", 0}};
    }
    app::showToast(edit ? "修改成功" : "创建成功");
    if (*alive && done) done(std::move(result));
  };
  run(alive_, busy_, done_, edit, id, name, avatar_, upload).detach();
}

std::shared_ptr<ui::DialogRoute> pushBoardForm(Gtk::Widget& context,
                                               std::optional<nlohmann::json> board,
                                               BoardDialogDone done) {
  ui::ModalOptions options;
  options.maxWidth = kBoardFormWidth;
  options.maxHeight = kBoardFormHeight;
  return pushBoardDialog(
      context,
      [board = std::move(board)](ui::DialogRoute& route) -> Gtk::Widget* {
        // The builder keeps its own board map and gives the page a copy, so neither depends on the
        // caller's.
        return Gtk::make_managed<BoardFormPage>(route, board);
      },
      options, std::move(done));
}

core::Task<std::optional<nlohmann::json>> showBoardForm(Gtk::Widget& context,
                                                        std::optional<nlohmann::json> board) {
  // `context` is held by reference and must still exist when the dialog is pushed.
  return awaitBoardDialog([&context, board = std::move(board)](BoardDialogDone done) {
    pushBoardForm(context, board, std::move(done));
  });
}

}  // namespace community
