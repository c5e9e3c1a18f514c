/*
 * Lets the user pick a picture, type a name and an introduction, and creates a bot from them.
 * Picking stores a path and starts a preview that is decoded on a worker; the two text fields cut
 * their own input and keep the counters current. Creating checks the input, uploads the picture,
 * sends the bot with the picture's URL, then closes the dialog and opens the new bot's chat. Each
 * step needs the result of the one before, so a failure ends the run and leaves the dialog open
 * with its input.
 */
#include "features/bots/views/create_bot_dialog.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/button.h>
#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <exception>
#include <optional>

#include "app/neighbours/address_book.h"
#include "app/toast/toast.h"
#include "core/async/worker.h"
#include "core/config/media_urls.h"
#include "core/log/log.h"
#include "core/proto/bot.pb.h"
#include "core/state/container.h"
#include "core/text/plain_text.h"
#include "features/account/avatar_upload.h"
#include "features/account/profile_values.h"
#include "features/bots/api.h"
#include "features/bots/text_limit.h"
#include "features/bots/views/bots_css.h"
#include "features/bots/views/console_parts.h"
#include "features/conversations/current_chat.h"
#include "features/files/file_pickers.h"
#include "features/files/upload_service.h"
#include "ui/common/clip_frame.h"
#include "ui/common/discard.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/edit_dialog.h"

namespace bots {

namespace {

constexpr int kCreateCardPadding = 20;
constexpr int kCreateColumnSpacing = 14;
constexpr int kAvatarBoxSide = 96;
// Centred in the 96 pixel box, the preview leaves (96 - 72) / 2 = 12 pixels free on each side.
constexpr int kAvatarPreviewSide = 72;
constexpr int kIntroLineHeight = 20;
constexpr int kIntroMaxLines = 3;
constexpr int kCreateButtonSpacing = 12;
constexpr char kRobotIcon[] = "larkbay-robot-symbolic";


std::string counterText(std::size_t count, std::size_t limit) {
  return std::to_string(count) + "/" + std::to_string(limit);
}

// Takes the same room as a real preview, so swapping one for the other does not move the layout.
Gtk::Widget* emptyPreview() {
  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_size_request(kAvatarPreviewSide, kAvatarPreviewSide);
  return space;
}

}  // namespace

// Returns the message for the first check that fails, or null when the input can be sent. The
// order follows the form from top to bottom, with the length of the name last. In UTF-16 an emoji
// such as U+1F600 takes two units, so ten of them count as twenty here.
const char* createBotCheck(const std::string& avatarPath, const std::string& name,
                           const std::string& introduction) {
  if (avatarPath.empty()) return kPickAvatarFirst;
  if (name.empty()) return kNameMissing;
  if (introduction.empty()) return kIntroductionMissing;
  // The field counts characters; the service counts UTF-16 code units.
  if (core::utf16Length(name) > kBotNameUnits) return kNameTooLong;
  return nullptr;
}

// The route is held weakly, so the dialog does not keep alive the route that shows it. The
// container is used again at the end of runCreate() and must still exist then.
CreateBotDialog::CreateBotDialog(ui::DialogRoute& route, core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kCreateColumnSpacing),
      route_(route.weak_from_this()),
      container_(container) {
  addBotsCss();

  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->get_style_context()->add_class("bots-avatar-box");
  box->set_size_request(kAvatarBoxSide, kAvatarBoxSide);
  previewSlot_ = Gtk::make_managed<Gtk::Box>();
  previewSlot_->set_halign(Gtk::ALIGN_CENTER);
  previewSlot_->set_valign(Gtk::ALIGN_CENTER);
  previewSlot_->pack_start(*emptyPreview(), Gtk::PACK_SHRINK);
  box->set_center_widget(*previewSlot_);
  overlay->add(*box);
  auto* badge = Gtk::make_managed<Gtk::Image>();
  badge->set_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_MENU);
  badge->get_style_context()->add_class("bots-camera-badge");
  badge->set_halign(Gtk::ALIGN_END);
  badge->set_valign(Gtk::ALIGN_END);
  overlay->add_overlay(*badge);
  auto* tap = Gtk::make_managed<ui::TapArea>([this] { pick(); }, "选择头像");
  tap->add(*overlay);
  tap->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*tap, Gtk::PACK_SHRINK);

  auto* pickButton = Gtk::make_managed<Gtk::Button>();
  pickButton->get_style_context()->add_class("bots-upload-button");
  auto* pickRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* uploadIcon = Gtk::make_managed<Gtk::Image>();
  uploadIcon->set_from_icon_name("document-send-symbolic", Gtk::ICON_SIZE_BUTTON);
  pickRow->pack_start(*uploadIcon, Gtk::PACK_SHRINK);
  pickLabel_ = Gtk::make_managed<Gtk::Label>("上传头像");
  pickRow->pack_start(*pickLabel_, Gtk::PACK_SHRINK);
  pickButton->add(*pickRow);
  pickButton->set_halign(Gtk::ALIGN_CENTER);
  pickButton->signal_clicked().connect([this] { pick(); });
  pack_start(*pickButton, Gtk::PACK_SHRINK);

  auto* nameBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  nameBox->get_style_context()->add_class("bots-input-box");
  nameField_ = Gtk::make_managed<Gtk::Entry>();
  nameField_->set_has_frame(false);
  nameField_->set_placeholder_text("请输入机器人名称");
  nameField_->signal_changed().connect([this] { limitName(); });
  nameBox->pack_start(*nameField_, Gtk::PACK_EXPAND_WIDGET);
  nameCounter_ = Gtk::make_managed<Gtk::Label>();
  nameCounter_->get_style_context()->add_class("bots-counter");
  nameBox->pack_start(*nameCounter_, Gtk::PACK_SHRINK);
  pack_start(*nameBox, Gtk::PACK_SHRINK);

  auto* introBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  introBox->get_style_context()->add_class("bots-input-box");
  auto* introScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  introScroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The field grows with its text from one line, 20 pixels, to three, 20 * 3 = 60, and scrolls
  // beyond that. Without the propagated natural height it would not grow with the text.
  introScroll->set_min_content_height(kIntroLineHeight);
  introScroll->set_max_content_height(kIntroLineHeight * kIntroMaxLines);
  introScroll->set_propagate_natural_height(true);
  introField_ = Gtk::make_managed<Gtk::TextView>();
  introField_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Tab moves the focus on to the next widget instead of typing a tab character.
  introField_->set_accepts_tab(false);
  // The visible hint is a separate label laid over the field, so the text view needs a name of its
  // own for screen readers.
  introField_->get_accessible()->set_name("请输入机器人简介");
  // Cut in a later turn: the buffer may not change under the insertion that is running.
  introField_->get_buffer()->signal_changed().connect([this] {
    introCounter_->set_text(counterText(characterCount(introduction()), kBotIntroductionCharacters));
    // sigc::mem_fun ties the slot to this widget: an idle call still waiting when the dialog is
    // destroyed is dropped. A plain lambda capturing this would still run.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &CreateBotDialog::limitIntroduction));
  });
  introScroll->add(*introField_);
  // The hint shows over the empty field, as an entry's placeholder does.
  auto* introOverlay = Gtk::make_managed<Gtk::Overlay>();
  introOverlay->add(*introScroll);
  auto* hint = Gtk::make_managed<Gtk::Label>("请输入机器人简介");
  hint->get_style_context()->add_class("bots-hint-text");
  hint->set_halign(Gtk::ALIGN_START);
  hint->set_valign(Gtk::ALIGN_START);
  introOverlay->add_overlay(*hint);
  // Clicks on the hint pass through to the text view below it; otherwise the label would keep them
  // from placing the cursor.
  introOverlay->set_overlay_pass_through(*hint, true);
  introField_->get_buffer()->signal_changed().connect(
      [this, hint] { hint->set_visible(introduction().empty()); });
  introBox->pack_start(*introOverlay, Gtk::PACK_EXPAND_WIDGET);
  introCounter_ = Gtk::make_managed<Gtk::Label>();
  introCounter_->get_style_context()->add_class("bots-counter");
  introCounter_->set_valign(Gtk::ALIGN_END);
  introBox->pack_start(*introCounter_, Gtk::PACK_SHRINK);
  pack_start(*introBox, Gtk::PACK_SHRINK);
  // Called by hand for the first counter text, since an untouched entry emits no change. It needs
  // nameCounter_ to exist.
  limitName();
  introCounter_->set_text(counterText(0, kBotIntroductionCharacters));

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kCreateButtonSpacing);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->pack_start(*Gtk::make_managed<ui::EditDialogCancelButton>(ui::popWith(route)),
                      Gtk::PACK_SHRINK);
  buttons->pack_start(
      *Gtk::make_managed<ui::EditDialogConfirmButton>("创建机器人", [this] { create(); },
                                                      kRobotIcon),
      Gtk::PACK_SHRINK);
  pack_end(*buttons, Gtk::PACK_SHRINK);
}

CreateBotDialog::~CreateBotDialog() = default;

std::string CreateBotDialog::pickLabel() const { return pickLabel_->get_text(); }

std::string CreateBotDialog::name() const { return nameField_->get_text(); }

std::string CreateBotDialog::introduction() const {
  auto buffer = introField_->get_buffer();
  return buffer->get_text(false);
}

std::string CreateBotDialog::nameCounter() const { return nameCounter_->get_text(); }
std::string CreateBotDialog::introductionCounter() const { return introCounter_->get_text(); }
bool CreateBotDialog::previewShown() const { return previewShown_; }

// Runs on every change of the entry. set_text() emits the change signal again from inside this
// call, and limiting_ makes that nested call return at once. With a limit of 20, a paste that
// brings the text to 25 characters is cut to the first 20, the cursor goes to the end, and the
// counter reads 20/20.
void CreateBotDialog::limitName() {
  if (limiting_) return;
  std::string text = nameField_->get_text();
  if (characterCount(text) > kBotNameCharacters) {
    limiting_ = true;
    nameField_->set_text(firstCharacters(text, kBotNameCharacters));
    nameField_->set_position(-1);
    limiting_ = false;
    text = nameField_->get_text();
  }
  nameCounter_->set_text(counterText(characterCount(text), kBotNameCharacters));
}

// Runs from the idle queue, so the counter can briefly show more than the limit before the cut.
// Replacing the text queues another pass, which finds it within the limit and only writes the
// counter again, so the passes come to an end.
void CreateBotDialog::limitIntroduction() {
  if (limiting_) return;
  std::string text = introduction();
  if (characterCount(text) > kBotIntroductionCharacters) {
    limiting_ = true;
    auto buffer = introField_->get_buffer();
    buffer->set_text(firstCharacters(text, kBotIntroductionCharacters));
    buffer->place_cursor(buffer->end());
    limiting_ = false;
    text = introduction();
  }
  introCounter_->set_text(counterText(characterCount(text), kBotIntroductionCharacters));
}

// Both tasks use the dialog's members after their awaits, so they are spawned in its own scope and
// not detached.
void CreateBotDialog::pick() { tasks_.spawn(runPick()); }
void CreateBotDialog::create() { tasks_.spawn(runCreate()); }

core::Task<void> CreateBotDialog::runPick() {
  Gtk::Window* window = windowOf(*this);
  auto picking = files::pickAvatarImage(window ? window->gobj() : nullptr);
  std::vector<files::PickedFile> picked = co_await std::move(picking);
  // A cancelled chooser gives no file. avatarPath_ changes only after both checks, so a cancel or
  // an oversized file keeps the earlier choice.
  if (picked.empty() || picked.front().path.empty()) co_return;
  // The chooser gives 0 for a size it could not read.
  if (picked.front().size > account::kAvatarMaxBytes) {
    app::showToast(account::kTooLargeImage);
    co_return;
  }
  avatarPath_ = picked.front().path;
  pickLabel_->set_text("重新选择");
  tasks_.spawn(showPreview(avatarPath_));
}

core::Task<void> CreateBotDialog::showPreview(std::string path) {
  // Numbers the previews so that only the latest one is drawn. If picture 1 is still decoding when
  // picture 2 is picked, the counter is already 2; when picture 1 arrives, 1 != 2 and it is
  // dropped, even if it finishes last.
  const unsigned generation = ++previewGeneration_;
  // Decoding a large picture takes a while: not on the UI loop.
  auto decode = [path]() -> Glib::RefPtr<Gdk::Pixbuf> {
    try {
      // The false gives up the aspect ratio: the picture is stretched to exactly 72 by 72 and so
      // fills the circle.
      return Gdk::Pixbuf::create_from_file(path, kAvatarPreviewSide, kAvatarPreviewSide, false);
    } catch (const Glib::Error&) {
      return {};
    }
  };
  auto decoding = core::runOnWorker(std::move(decode));
  Glib::RefPtr<Gdk::Pixbuf> pixbuf = co_await std::move(decoding);
  if (generation != previewGeneration_) co_return;
  // get_children() returns a separate list, so removing children does not disturb the loop.
  for (Gtk::Widget* child : previewSlot_->get_children()) ui::discardChild(*previewSlot_, *child);
  previewShown_ = static_cast<bool>(pixbuf);
  if (!pixbuf) {
    previewSlot_->pack_start(*emptyPreview(), Gtk::PACK_SHRINK);
  } else {
    auto* frame = Gtk::make_managed<ui::ClipFrame>(kAvatarPreviewSide, kAvatarPreviewSide,
                                                   ui::ClipFrame::Shape::circle);
    frame->add(*Gtk::make_managed<Gtk::Image>(pixbuf));
    previewSlot_->pack_start(*frame, Gtk::PACK_SHRINK);
  }
  // Widgets added to a container that is already on screen stay hidden until they are shown.
  previewSlot_->show_all();
}

core::Task<void> CreateBotDialog::runCreate() {
  // The input is copied before the first await, so what is checked is also what is uploaded and
  // sent, even if the fields change meanwhile.
  const std::string path = avatarPath_;
  const std::string nickname = name();
  const std::string intro = introduction();
  if (const char* failed = createBotCheck(path, nickname, intro)) {
    app::showToast(failed);
    co_return;
  }
  app::LoadingScope loading;
  // An empty key marks a failed read: the upload is then skipped, avatarUrl stays empty, and both
  // kinds of failure end in the same toast below.
  std::string key;
  try {
    auto keying = files::UploadService::uploadKeyForFile(path);
    key = co_await std::move(keying);
  } catch (const std::exception& e) {
    core::appLog(std::string("机器人头像读取失败: ") + e.what());
  }
  std::string avatarUrl;
  if (!key.empty()) {
    try {
      auto upload = files::UploadService::uploadWithToken(path, key);
      files::PutResult stored = co_await std::move(upload);
      // An upload that returns without a key counts as failed too, just like one that throws.
      if (!stored.key.empty()) avatarUrl = core::imageUrlForKey(stored.key);
    } catch (const std::exception& e) {
      core::appLog(std::string("机器人头像上传失败: ") + e.what());
    }
  }
  if (avatarUrl.empty()) {
    loading.close();
    app::showToast(files::kImageUploadFailed);
    co_return;
  }
  std::optional<proto::BotInfoResponse> answer;
  try {
    auto creating = createBot(nickname, intro, avatarUrl);
    answer = co_await std::move(creating);
  } catch (const std::exception& e) {
    core::appLog(std::string(kCreateFailedLog) + ": " + e.what());
  }
  loading.close();
  // No answer means that createBot() threw; the reason is in the log and the dialog stays open for
  // another try.
  if (!answer) co_return;
  // A refusal by the service shows the service's own message and also keeps the dialog open.
  if (answer->header().code() != proto::CS_SUCCESS) {
    app::showToast(answer->header().message());
    co_return;
  }
  app::showToast(kCreated);
  // The id and the container are put into locals because popping the route may destroy the dialog;
  // nothing after the pop reads a member.
  const std::string botId = answer->bot().botid();
  core::Container& container = container_;
  // The bot is in the address book now; its chat opens once the dialog has gone.
  app::reloadAddressBookCache().detach();
  // The route may be gone already, in which case there is nothing to pop.
  if (auto route = route_.lock()) route->pop();
  container.get(conversations::currentChatProvider)->openChatById(botId).detach();
}

// The builder keeps a reference to the container, so the container must outlive the dialog. The
// form sits in a card and the card in a titled frame, each owned by the widget around it.
std::shared_ptr<ui::DialogRoute> openCreateBotDialog(Gtk::Widget& context,
                                                     core::Container& container) {
  return ui::pushEditDialog(
      context, kCreateBotWidth, std::nullopt, [&container](ui::DialogRoute& r) {
        auto* dialog = Gtk::make_managed<CreateBotDialog>(r, container);
        auto* card = Gtk::make_managed<ui::EditDialogCard>(*dialog, kCreateCardPadding);
        return Gtk::make_managed<ui::EditDialogFrame>(r, "创建机器人", "定义机器人身份和能力",
                                                      *card, kRobotIcon);
      });
}

}  // namespace bots
