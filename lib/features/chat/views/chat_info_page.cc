/*
 * Keeps a page of chat information in step with the open chat. Listeners on the current chat, its
 * ChatInfo and the two panel keys all end in scheduleRebuild, which merges a burst of changes into
 * one idle call of rebuild. That call throws the main panel away and builds it anew, while
 * showSideView keeps a side view whose key and chat are unchanged. State that must survive a
 * rebuild, such as the name being typed, therefore lives in the page and not in the widgets.
 */
#include "features/chat/views/chat_info_page.h"

#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_info_action_slots.h"
#include "features/chat/chat_info_panels.h"
#include "features/chat/chat_load_slots.h"
#include "features/chat/views/chat_info_rows.h"
#include "features/chat/views/chat_info_sections.h"
#include "features/conversations/current_chat.h"
#include "ui/avatar/avatar.h"
#include "ui/common/tap_area.h"

namespace chat {

namespace {

constexpr int kInfoAvatarSize = 40;
constexpr int kInfoCameraWidth = 18;
constexpr int kInfoCameraHeight = 14;
constexpr int kInfoNameBoxWidth = 180;
constexpr int kInfoNameFieldWidth = 120;
constexpr int kInfoPencilSize = 16;
constexpr int kInfoCheckSize = 18;
constexpr int kInfoHeaderPadding = 12;

// A bot whose type is not set counts as a normal one and gets the full page.
bool isNoticeBot(const ChatInfo& info) {
  return info.chatType == proto::CT_BOT && info.botType.value_or(proto::BOT_TYPE_NORMAL) ==
                                               proto::BOT_TYPE_NOTICE;
}

Gtk::Button* headerIconButton(const char* iconName, int size, const char* name) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_valign(Gtk::ALIGN_CENTER);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  button->add(*image);
  button->set_tooltip_text(name);
  if (auto atk = button->get_accessible()) atk->set_name(name);
  return button;
}

Gtk::Label* metaLine(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  // Selectable, so the user can copy the id or the name out of the line.
  label->set_selectable(true);
  label->set_xalign(0);
  label->get_style_context()->add_class("chat-info-meta");
  return label;
}

}  // namespace

ChatInfoPage::ChatInfoPage(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), container_(container) {
  addChatInfoCss();
  get_style_context()->add_class("chat-info-page");
  set_vexpand(true);
  set_halign(Gtk::ALIGN_END);
  secondSlot_.set_size_request(kInfoSideWidth, -1);
  firstSlot_.set_size_request(kInfoSideWidth, -1);
  secondSlot_.get_style_context()->add_class("chat-info-side");
  firstSlot_.get_style_context()->add_class("chat-info-side");
  // The page ends its constructor with show_all, which would also reveal empty side slots; with
  // this flag their visibility stays with rebuild.
  secondSlot_.set_no_show_all();
  firstSlot_.set_no_show_all();
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_size_request(kInfoMainWidth, -1);
  scroll_.get_style_context()->add_class("chat-info-main");
  holder_.set_orientation(Gtk::ORIENTATION_VERTICAL);
  scroll_.add(holder_);
  // Packing order is screen order: the second-level view comes first, then the first-level view,
  // then the main panel at the end edge, so the page grows away from that edge.
  pack_start(secondSlot_, Gtk::PACK_SHRINK);
  pack_start(firstSlot_, Gtk::PACK_SHRINK);
  pack_start(scroll_, Gtk::PACK_SHRINK);

  chatSub_ = container_.get(conversations::currentChatProvider)
                 ->listen([this](const conversations::ConversationRow&) { followChat(); });
  panelSub_ = container_.get(chatInfoPanelProvider)->listen([this](const std::string&) {
    scheduleRebuild();
  });
  subPanelSub_ = container_.get(chatInfoSubPanelProvider)->listen([this](const std::string&) {
    scheduleRebuild();
  });
  // followChat subscribes and queues an idle rebuild; the direct rebuild cancels that one and
  // builds at once, so panel and width are there as soon as the constructor returns.
  followChat();
  rebuild();
  show_all();
}

// The queued idle rebuild captures this without a guard, so it has to be cut here. Callbacks that
// can outlive the page hold a weak pointer to alive_, which expires together with the member.
ChatInfoPage::~ChatInfoPage() {
  *alive_ = false;
  idle_.disconnect();
}

void ChatInfoPage::followChat() {
  conversations::ConversationRow row = conversations::currentChat(container_);
  const std::string chatId = row ? row->chatId : std::string();
  // A new chat ends an edit in progress, so text typed for one chat cannot be saved to another.
  // The old subscription is dropped even when no chat follows it.
  if (chatId != shownChatId_) {
    shownChatId_ = chatId;
    editing_ = false;
    infoSub_.reset();
    if (!chatId.empty()) {
      infoSub_ = container_.get(chatInfoProvider, chatId)->listen([this](const ChatInfo&) {
        scheduleRebuild();
      });
    }
  }
  // The instructions follow the shown chat, not every redraw.
  if (row && chatId != loadedChatId_) {
    // Recorded before the call, so a followChat caused by the load does not start it again. The id
    // is kept when the chat closes: going from A to none and back to A loads once.
    loadedChatId_ = chatId;
    if (auto& load = chatLoadSlots().loadInstructions) load(container_, chatId, row->chatType);
  }
  scheduleRebuild();
}

void ChatInfoPage::scheduleRebuild() {
  // One pending call is enough, since rebuild reads the current state when it runs and not the
  // value that triggered it.
  if (idle_.connected()) return;
  idle_ = Glib::signal_idle().connect([this] {
    rebuild();
    return false;
  });
}

// Must not be called from a handler of a widget inside the main panel, because the rebuild deletes
// that widget while its handler is still running.
void ChatInfoPage::rebuildNow() {
  idle_.disconnect();
  rebuild();
}

// Brings one slot in line with its key. The wanted state is written as key, "@" and chat id, so
// the same key in another chat still builds a new view. An empty key, or one with no builder for
// this chat type, gives an empty string and clears the slot. The row is dereferenced only with a
// builder, which needs a key, and rebuild leaves both keys empty without a row.
void ChatInfoPage::showSideView(Gtk::Box& slot, Gtk::Widget*& view, std::string& shownKey,
                                const std::string& key, const conversations::ConversationRow& row) {
  const proto::ChatType type = row ? row->chatType : proto::CT_UNKNOWN;
  const ChatInfoSideViewBuilder* build = key.empty() ? nullptr : chatInfoSideView(key, type);
  const std::string wanted = build ? key + "@" + row->chatId : std::string();
  if (wanted == shownKey) return;
  shownKey = wanted;
  if (view) {
    slot.remove(*view);
    delete view;  // managed widgets are deleted with their container only
    view = nullptr;
  }
  if (build) {
    view = (*build)(container_, {row, row->chatId});
    if (view) {
      view->set_hexpand(true);
      view->set_vexpand(true);
      slot.pack_start(*view, Gtk::PACK_EXPAND_WIDGET);
      view->show_all();
    } else {
      // The builder gave no view, so the key is forgotten and the next rebuild tries again instead
      // of returning early above.
      shownKey.clear();
    }
  }
}

void ChatInfoPage::rebuild() {
  conversations::ConversationRow row = conversations::currentChat(container_);
  // A rebuild can run before the listener has reported a change of chat, so the subscriptions are
  // brought up to date first. followChat queues another rebuild, which the disconnect below drops
  // because this one does the work.
  if (!row || row->chatId != shownChatId_) followChat();
  idle_.disconnect();

  // Keep the main panel's scroll position across the rebuild.
  const double scrolled = scroll_.get_vadjustment()->get_value();
  // The widgets of the old panel die here. Handlers of its rows and buttons therefore go through
  // scheduleRebuild and never call rebuild themselves.
  if (panel_) {
    holder_.remove(*panel_);
    delete panel_;
    panel_ = nullptr;
  }

  std::string firstKey, secondKey;
  bool notice = false;
  const ChatInfo* info = nullptr;
  if (row) {
    info = &container_.get(chatInfoProvider, row->chatId)->state();
    notice = isNoticeBot(*info);
    // For a notice bot the keys stay empty, so side views left open by another chat are removed
    // even if the providers still hold a key.
    if (!notice) {
      firstKey = container_.get(chatInfoPanelProvider)->get();
      secondKey = container_.get(chatInfoSubPanelProvider)->get();
    }
  }
  // Both calls come before the lines below, which take visibility and width from firstView_ and
  // secondView_. With one view the page is 304 + 300 = 604 wide, with both 904.
  showSideView(secondSlot_, secondView_, secondKey_, secondKey, row);
  showSideView(firstSlot_, firstView_, firstKey_, firstKey, row);
  secondSlot_.set_visible(secondView_ != nullptr);
  firstSlot_.set_visible(firstView_ != nullptr);
  width_ = kInfoMainWidth + (firstView_ ? kInfoSideWidth : 0) + (secondView_ ? kInfoSideWidth : 0);
  set_size_request(width_, -1);

  // info is null without a row, so nothing above this return may dereference it outside the row
  // test.
  if (!row) return;
  panel_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  const InfoPageView view{container_, *this, *info, row, row->chatId, row->chatType};
  panel_->pack_start(*buildHeader(view), Gtk::PACK_SHRINK);
  panel_->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  if (notice) {
    addIntroductionSection(*panel_, view);
    addConversationSection(*panel_, view);
  } else {
    addInfoSections(*panel_, view);
    addInfoButtons(*panel_, view);
  }
  holder_.pack_start(*panel_, Gtk::PACK_SHRINK);
  panel_->show_all();
  if (scrolled > 0) {
    // Once the new rows have their heights.
    Glib::signal_idle().connect_once([this, scrolled, alive = std::weak_ptr<bool>(alive_)] {
      // The adjustment clamps the value, so a panel that became shorter ends up at its bottom.
      if (!alive.expired()) scroll_.get_vadjustment()->set_value(scrolled);
    });
  }
}

Gtk::Widget* ChatInfoPage::buildHeader(const InfoPageView& view) {
  const ChatInfo& info = view.info;
  const bool owner = isChatOwner(info);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  header->set_margin_start(kInfoHeaderPadding);
  header->set_margin_end(kInfoHeaderPadding);
  header->set_margin_top(kInfoHeaderPadding);
  header->set_margin_bottom(kInfoHeaderPadding);
  header->get_style_context()->add_class("chat-info-header");

  Gtk::Widget* avatar = ui::buildAvatar(info.avatarUrl, kInfoAvatarSize);
  // The owner's avatar becomes the base of an overlay with a translucent camera layer, all inside
  // a tap area. The avatar pointer then moves to the outermost widget, so the alignment and
  // packing below serve both cases.
  if (owner) {
    auto* stack = Gtk::make_managed<Gtk::Overlay>();
    stack->add(*avatar);
    auto* layer = Gtk::make_managed<Gtk::Box>();
    layer->get_style_context()->add_class("chat-info-camera");
    layer->set_size_request(kInfoAvatarSize, kInfoAvatarSize);
    auto* camera = infoAssetImage(kInfoCameraAsset, kInfoCameraWidth, kInfoCameraHeight);
    camera->set_halign(Gtk::ALIGN_CENTER);
    camera->set_valign(Gtk::ALIGN_CENTER);
    camera->set_hexpand(true);
    layer->pack_start(*camera, Gtk::PACK_EXPAND_WIDGET);
    stack->add_overlay(*layer);
    core::Container* container = &container_;
    Gtk::Widget* page = this;
    // Copied into the handler, because the view and its row do not outlive the rebuild that made
    // them.
    ChatInfoTarget target{view.chatId, view.chatType,
                          view.row ? view.row->conversationName : std::string(), ""};
    auto* tap = Gtk::make_managed<ui::TapArea>(
        [container, page, target] {
          if (auto& change = chatInfoActionSlots().changeAvatar) change(*container, *page, target);
        },
        "更换头像");
    tap->add(*stack);
    avatar = tap;
  }
  avatar->set_valign(Gtk::ALIGN_START);
  header->pack_start(*avatar, Gtk::PACK_SHRINK);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* nameLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  // The field is filled from editText_ and writes each change back to it, so a rebuild in the
  // middle of an edit shows the text as typed so far.
  if (editing_) {
    auto* field = Gtk::make_managed<Gtk::Entry>();
    field->set_text(editText_);
    field->set_size_request(kInfoNameFieldWidth, -1);
    // An entry's default minimum width is larger than the 120 pixels wanted; one character as
    // minimum lets the size request decide.
    field->set_width_chars(1);
    field->get_style_context()->add_class("chat-info-name-field");
    field->signal_changed().connect([this, field] { editText_ = field->get_text(); });
    field->signal_activate().connect([this] { saveName(); });
    nameLine->pack_start(*field, Gtk::PACK_SHRINK);
    Glib::signal_idle().connect_once(
        [field, alive = std::weak_ptr<bool>(alive_)] {
          if (alive.expired()) return;
          field->grab_focus_without_selecting();
          field->set_position(-1);
        });
  } else {
    auto* name = Gtk::make_managed<Gtk::Label>(info.remarkName.empty() ? info.name
                                                                       : info.remarkName);
    name->set_selectable(true);
    name->set_xalign(0);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    name->set_size_request(kInfoNameBoxWidth, -1);
    // With ellipsizing and a natural width of one character, the size request alone sets the
    // width: a long name is cut at 180 pixels and a short one does not shrink the box.
    name->set_max_width_chars(1);
    name->get_style_context()->add_class("chat-info-name");
    nameLine->pack_start(*name, Gtk::PACK_SHRINK);
  }
  if (owner) {
    Gtk::Button* button = editing_ ? headerIconButton("object-select-symbolic", kInfoCheckSize, "保存名称")
                                   : headerIconButton("document-edit-symbolic", kInfoPencilSize, "修改名称");
    // The edit starts from the chat's own name even when the label shows a remark. The same
    // handler serves pencil and check mark, since it reads editing_ at the click.
    button->signal_clicked().connect([this, name = info.name] {
      if (editing_) {
        saveName();
        return;
      }
      editing_ = true;
      editText_ = name;
      scheduleRebuild();
    });
    nameLine->pack_start(*button, Gtk::PACK_SHRINK);
  }
  texts->pack_start(*nameLine, Gtk::PACK_SHRINK);
  // With a remark the name line above shows the remark, so the chat's own name gets a line here.
  if (!info.remarkName.empty()) texts->pack_start(*metaLine("昵称: " + info.name), Gtk::PACK_SHRINK);
  texts->pack_start(*metaLine("ID: " + view.chatId), Gtk::PACK_SHRINK);
  header->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  return header;
}

// Hands the typed text to the slot unchanged and waits for its answer. On failure editing_ stays
// set and the text remains for another try. An answer that arrives after the page is gone, or
// after another chat was opened, is dropped, so it cannot close an edit begun there.
void ChatInfoPage::saveName() {
  auto& save = chatInfoActionSlots().saveName;
  if (!save || shownChatId_.empty()) return;
  save(container_, *this, shownChatId_, editText_,
       [this, alive = std::weak_ptr<bool>(alive_), chatId = shownChatId_](bool saved) {
         if (alive.expired() || !saved || chatId != shownChatId_) return;
         editing_ = false;
         scheduleRebuild();
       });
}

}  // namespace chat
