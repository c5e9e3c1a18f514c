#include "features/groups/views/create_group_dialog.h"

#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>

#include <exception>

#include "app/toast/toast.h"
#include "core/config/media_urls.h"
#include "core/log/log.h"
#include "core/proto/group.pb.h"
#include "core/state/container.h"
#include "features/account/avatar_upload.h"
#include "features/account/views/avatar_preview.h"
#include "features/conversations/current_chat.h"
#include "features/files/file_pickers.h"
#include "features/files/upload_service.h"
#include "features/groups/api.h"
#include "features/groups/views/group_category_picker.h"
#include "features/groups/views/groups_css.h"
#include "ui/dialogs/edit_dialog.h"

namespace groups {

namespace {

constexpr int kGroupAvatarArea = 96;
constexpr int kGroupAvatarSide = 72;
constexpr int kGroupCardPadding = 18;
constexpr int kGroupFormSpacing = 12;
constexpr int kGroupIntroLines = 3;
constexpr int kGroupIntroLineHeight = 20;
constexpr int kGroupIntroPadding = 6;
constexpr char kCategoryHint[] = "请选择群分类";


core::Task<void> openCreatedGroup(core::Container& container, std::string groupId) {
  try {
    auto opening = container.get(conversations::currentChatProvider)->openChatById(groupId);
    co_await std::move(opening);
  } catch (const std::exception& e) {
    core::appLog(std::string("[groups] open new group failed: ") + e.what());
  }
}

}  // namespace

CreateGroupDialog::CreateGroupDialog(core::Container& container, ui::DialogRoute& route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kGroupFormSpacing),
      container_(container),
      route_(route.weak_from_this()) {
  addGroupsCss();
  auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kGroupFormSpacing);

  // Avatar area: the preview with a camera badge; a click picks.
  auto* area = Gtk::make_managed<Gtk::Button>();
  area->get_style_context()->add_class("group-avatar-area");
  area->set_relief(Gtk::RELIEF_NONE);
  area->set_tooltip_text("选择头像");
  area->set_size_request(kGroupAvatarArea, kGroupAvatarArea);
  area->set_halign(Gtk::ALIGN_CENTER);
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  preview_ = Gtk::make_managed<account::AvatarPreview>(kGroupAvatarSide);
  preview_->set_halign(Gtk::ALIGN_CENTER);
  preview_->set_valign(Gtk::ALIGN_CENTER);
  overlay->add(*preview_);
  auto* camera = Gtk::make_managed<Gtk::Image>();
  camera->set_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_MENU);
  camera->get_style_context()->add_class("avatar-camera-badge");
  camera->set_halign(Gtk::ALIGN_END);
  camera->set_valign(Gtk::ALIGN_END);
  overlay->add_overlay(*camera);
  area->add(*overlay);
  area->signal_clicked().connect([this] { pickAvatar(); });
  form->pack_start(*area, Gtk::PACK_SHRINK);
  avatarButton_ = Gtk::make_managed<Gtk::Button>();
  avatarButton_->get_style_context()->add_class("group-link-button");
  avatarButton_->set_image_from_icon_name("document-send-symbolic", Gtk::ICON_SIZE_MENU);
  avatarButton_->set_always_show_image(true);
  avatarButton_->set_halign(Gtk::ALIGN_CENTER);
  avatarButton_->signal_clicked().connect([this] { pickAvatar(); });
  form->pack_start(*avatarButton_, Gtk::PACK_SHRINK);

  name_.set_placeholder_text("请输入群名称");
  name_.set_max_length(static_cast<int>(kGroupNameMaxUnits));
  name_.get_style_context()->add_class("group-field");
  form->pack_start(name_, Gtk::PACK_SHRINK);

  // The introduction grows from one to three lines; the hint shows while it is empty.
  introduction_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  introduction_.set_accepts_tab(false);
  introduction_.set_size_request(-1, kGroupIntroLineHeight);
  introduction_.set_left_margin(kGroupIntroPadding);
  introduction_.set_right_margin(kGroupIntroPadding);
  introduction_.set_top_margin(kGroupIntroPadding);
  introduction_.set_bottom_margin(kGroupIntroPadding);
  auto* introOverlay = Gtk::make_managed<Gtk::Overlay>();
  introOverlay->add(introduction_);
  introductionHint_.set_text("请输入群简介");
  introductionHint_.get_style_context()->add_class("group-hint");
  introductionHint_.set_halign(Gtk::ALIGN_START);
  introductionHint_.set_valign(Gtk::ALIGN_START);
  introductionHint_.set_margin_start(kGroupIntroPadding);
  introductionHint_.set_margin_top(kGroupIntroPadding);
  introOverlay->add_overlay(introductionHint_);
  introOverlay->set_overlay_pass_through(introductionHint_, true);
  introduction_.get_buffer()->signal_changed().connect([this] {
    auto buffer = introduction_.get_buffer();
    if (!trimming_ && buffer->get_char_count() > kGroupIntroductionMaxChars) {
      // The field stops at its limit, as the name field does.
      trimming_ = true;
      buffer->erase(buffer->get_iter_at_offset(kGroupIntroductionMaxChars), buffer->end());
      trimming_ = false;
    }
    introductionHint_.set_visible(introductionText().empty());
    const int lines = std::min(buffer->get_line_count(), kGroupIntroLines);
    introduction_.set_size_request(-1, lines * kGroupIntroLineHeight);
  });
  // A frame draws the field's border, as the name entry has one.
  auto* introFrame = Gtk::make_managed<Gtk::Frame>();
  introFrame->get_style_context()->add_class("group-intro");
  introFrame->add(*introOverlay);
  form->pack_start(*introFrame, Gtk::PACK_SHRINK);

  auto* categoryRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kGroupFormSpacing);
  categoryLabel_.set_xalign(0);
  categoryLabel_.set_ellipsize(Pango::ELLIPSIZE_END);
  categoryLabel_.get_style_context()->add_class("group-category-text");
  categoryRow->pack_start(categoryLabel_, Gtk::PACK_EXPAND_WIDGET);
  categoryButton_ = Gtk::make_managed<Gtk::Button>();
  categoryButton_->get_style_context()->add_class("group-link-button");
  categoryButton_->signal_clicked().connect([this] { openCategoryPicker(); });
  categoryRow->pack_start(*categoryButton_, Gtk::PACK_SHRINK);
  form->pack_start(*categoryRow, Gtk::PACK_SHRINK);

  pack_start(*Gtk::make_managed<ui::EditDialogCard>(*form, kGroupCardPadding), Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kGroupFormSpacing);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->pack_start(*Gtk::make_managed<ui::EditDialogCancelButton>(ui::popWith(route)),
                      Gtk::PACK_SHRINK);
  buttons->pack_start(*Gtk::make_managed<ui::EditDialogConfirmButton>(
                          "创建群聊", [this] { create(); }, "list-add-symbolic"),
                      Gtk::PACK_SHRINK);
  pack_start(*buttons, Gtk::PACK_SHRINK);
  show_all();
  showAvatar();
  showCategory();
}

std::string CreateGroupDialog::introductionText() const {
  return introduction_.get_buffer()->get_text();
}

void CreateGroupDialog::showAvatar() {
  preview_->setValue(avatarPath_);
  avatarButton_->set_label(avatarPath_.empty() ? "上传头像" : "重新选择");
}

void CreateGroupDialog::showCategory() {
  auto style = categoryLabel_.get_style_context();
  if (category_) {
    categoryLabel_.set_text(categoryTextOf(category_));
    style->remove_class("empty");
  } else {
    categoryLabel_.set_text(kCategoryHint);
    style->add_class("empty");
  }
  categoryButton_->set_label(category_ ? "重选" : "选择");
}

void CreateGroupDialog::pickAvatar() { tasks_.spawn(runPick()); }

core::Task<void> CreateGroupDialog::runPick() {
  auto picking = files::pickImageFile(account::toplevelOf(*this));
  std::vector<files::PickedFile> picked = co_await std::move(picking);
  if (picked.empty() || picked.front().path.empty()) co_return;
  acceptPickedAvatar(picked.front());
}

void CreateGroupDialog::acceptPickedAvatar(const files::PickedFile& picked) {
  if (!avatarSizeAccepted(picked.size)) {
    app::showToast(account::kTooLargeImage);
    return;
  }
  avatarPath_ = picked.path;
  showAvatar();
}

void CreateGroupDialog::setCategory(GroupCategoryChoice choice) {
  category_ = std::move(choice);
  showCategory();
}

void CreateGroupDialog::openCategoryPicker() {
  showGroupCategoryPicker(*this,
                          [this](const GroupCategoryChoice& choice) { setCategory(choice); });
}

void CreateGroupDialog::create() {
  const std::string name = name_.get_text();
  const std::string introduction = introductionText();
  if (auto error = createGroupInputError(avatarPath_, name, introduction)) {
    app::showToast(*error);
    return;
  }
  tasks_.spawn(runCreate(avatarPath_, name, introduction, category_));
}

core::Task<void> CreateGroupDialog::runCreate(std::string path, std::string name,
                                              std::string introduction,
                                              std::optional<GroupCategoryChoice> category) {
  app::LoadingScope loading;
  std::string avatarUrl;
  try {
    auto keying = files::UploadService::uploadKeyForFile(path);
    const std::string key = co_await std::move(keying);
    if (key.empty()) throw files::UploadError("no upload key");
    auto upload = files::UploadService::uploadWithToken(path, key);
    files::PutResult stored = co_await std::move(upload);
    avatarUrl = core::imageUrlForKey(stored.key);
  } catch (const std::exception& e) {
    core::appLog(std::string("[groups] avatar upload failed: ") + e.what());
    loading.close();
    app::showToast(files::kImageUploadFailed);
    co_return;
  }
  proto::GroupCreateResponse answer;
  try {
    auto request = createGroup(name, introduction, avatarUrl, categoryTextOf(category),
                               categoryIdOf(category));
    answer = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(std::string("[groups] create failed: ") + e.what());
    co_return;
  }
  loading.close();
  if (answer.header().code() != proto::CS_SUCCESS) {
    app::showToast(answer.header().message());
    co_return;
  }
  app::showToast(kGroupCreated);
  core::Container& container = container_;
  const std::string groupId = answer.groupid();
  if (auto route = route_.lock()) route->pop();
  // Not in the dialog's scope: the dialog goes away while the chat opens.
  openCreatedGroup(container, groupId).detach();
}

void showCreateGroupDialog(core::Container& container, Gtk::Widget& context) {
  ui::pushEditDialog(
      context, kCreateGroupDialogWidth, std::nullopt, [&container](ui::DialogRoute& route) {
        auto* body = Gtk::make_managed<CreateGroupDialog>(container, route);
        return Gtk::make_managed<ui::EditDialogFrame>(route, "创建群聊", "设置头像、名称和简介",
                                                      *body, "system-users-symbolic");
      });
}

}  // namespace groups
