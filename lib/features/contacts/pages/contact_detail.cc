/*
 * Builds the detail pane for a selected contact row and the one for a friend or group application.
 * Each pane draws its JSON row at once, then listens to the chat's info record, which supplies the
 * badge and medals. A contact's instructions travel through a shared provider: a coroutine loads
 * and stores them, and the pane redraws from there. Answering or ignoring an application updates
 * the list through hooks and then sets the selected row anew, which rebuilds the pane. Coroutines
 * that outlast a change of selection compare their own copy of the row with the selected one
 * before they write to it.
 */
#include "features/contacts/pages/contact_detail.h"

#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <exception>

#include "app/nav/nav_state.h"
#include "app/neighbours/friend_requests.h"
#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/log/log.h"
#include "core/proto/bot.pb.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/chat/chat_info.h"
#include "features/composer/composer_lists_api.h"
#include "features/contacts/api.h"
#include "features/contacts/pages/contacts_model.h"
#include "features/contacts/pages/contacts_pages_css.h"
#include "features/contacts/pages/contacts_selection.h"
#include "features/contacts/pages/open_target_chat.h"
#include "features/conversations/conversation_list.h"
#include "ui/avatar/avatar.h"
#include "ui/avatar/vip_badge.h"
#include "ui/common/discard.h"
#include "ui/common/tap_area.h"
#include "ui/images/image_viewer.h"

namespace contacts {

namespace {

constexpr int kDetailAvatarSize = 64;
constexpr double kDetailAvatarRadius = 12;
constexpr int kDetailVipSize = 16;
constexpr int kDetailPadding = 24;

Gtk::Label* detailLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_selectable(false);
  label->get_style_context()->add_class(cssClass);
  return label;
}

// The avatar; a tap shows the picture in the viewer.
Gtk::Widget* detailAvatar(const std::string& url) {
  auto* tap = Gtk::make_managed<ui::TapArea>();
  tap->add(*ui::buildAvatarImage(url, kDetailAvatarSize, kDetailAvatarRadius));
  tap->set_valign(Gtk::ALIGN_START);
  tap->setAccessibleName("头像");
  // Without a picture address the avatar gets neither a tap handler nor the hand cursor. The
  // handler belongs to the tap area it points to, so that pointer lives as long as the handler
  // does.
  if (!url.empty()) {
    tap->setHandCursor(true);
    tap->setOnTap([tap, url] { ui::showImageViewer(*tap, url); });
  }
  return tap;
}

void fillDetailVip(Gtk::Box& slot, const chat::ChatInfo& info) {
  // The slot is emptied first, because each change of the record fills it again and badges would
  // pile up.
  ui::discardChildren(slot);
  if (info.isVip == 1) {
    slot.pack_start(*ui::buildVipBadge(true, {}, kDetailVipSize), Gtk::PACK_SHRINK);
  }
  slot.show_all();
}

void fillDetailMedals(Gtk::Box& box, const chat::ChatInfo& info) {
  ui::discardChildren(box);
  if (info.medals) {
    for (const proto::Medal& medal : *info.medals) {
      box.pack_start(*detailLabel(medal.name(), "contacts-medal"), Gtk::PACK_SHRINK);
    }
  }
  // A missing and an empty medal list both hide the box, so it takes no spacing between its
  // neighbours. The new labels need showing separately, since GTK 3 creates widgets hidden.
  box.set_visible(info.medals && !info.medals->empty());
  box.show_all_children();
}

// "id" wins and "chatId" is the fallback: a row with only "chatId" 7 gives "7".
std::string contactRowChatId(const nlohmann::json& raw) {
  std::string id = rawText(raw, "id");
  return id.empty() ? rawText(raw, "chatId") : id;
}

// Compares identity, not content: a row whose "agree" or "ignore" has changed still matches. The
// request id keeps two applications from the same user apart.
bool sameContactRow(const nlohmann::json& a, const nlohmann::json& b) {
  return rawText(a, "type") == rawText(b, "type") && contactRowChatId(a) == contactRowChatId(b) &&
         rawInt(a, "requestId") == rawInt(b, "requestId");
}

}  // namespace

// The row comes by value because the caller's copy may be gone after the wait; the container is a
// reference and has to outlive the task. A failed request is logged and leaves the stored list as
// it was.
core::Task<void> loadContactInstructions(core::Container& container, nlohmann::json raw) {
  const std::string id = contactRowChatId(raw);
  proto::InstructionListResponse answer;
  try {
    auto call = composer::listInstructions(id);
    answer = co_await std::move(call);
  } catch (...) {
    core::logApiError(std::current_exception());
    co_return;
  }
  // Another row was selected meanwhile: its pane shows its own instructions.
  if (!sameContactRow(container.get(selectedContactProvider)->get(), raw)) co_return;
  std::vector<ContactInstruction> list;
  for (const proto::Instruction& instruction : answer.instructions()) {
    list.push_back({instruction.name(), instruction.desc()});
  }
  // Replaces the whole list, so an empty answer also clears the instructions of the row shown
  // before.
  container.get(contactInstructionsProvider)->set(std::move(list));
}

void openContactChat(core::Container& container, const nlohmann::json& raw) {
  openTargetChat(container, contactRowChatId(raw));
}

// Name, picture and ID come from the row and are fixed for the pane's life. The introduction,
// medals, badge and instructions are members because later updates refill them. The order at the
// end matters: build and show the widgets, hide the empty ones, then subscribe and load.
ContactDetail::ContactDetail(core::Container& container, nlohmann::json raw)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container), raw_(std::move(raw)) {
  addContactsPagesCss();
  get_style_context()->add_class("contact-detail");
  const std::string id = contactRowChatId(raw_);
  const auto chatType = static_cast<proto::ChatType>(rawInt(raw_, "chatType"));

  auto* band = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  band->get_style_context()->add_class("contact-detail-band");
  band->pack_start(*detailAvatar(rawText(raw_, "avatarUrl")), Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* name = detailLabel(rawText(raw_, "name"), "contact-detail-name");
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  nameLine_.pack_start(*name, Gtk::PACK_SHRINK);
  nameLine_.pack_start(vipSlot_, Gtk::PACK_SHRINK);
  texts->pack_start(nameLine_, Gtk::PACK_SHRINK);
  texts->pack_start(*detailLabel("ID:" + id, "contact-detail-id"), Gtk::PACK_SHRINK);
  intro_.set_xalign(0);
  intro_.set_line_wrap(true);
  // GTK applies the line limit only to a label that both wraps and ellipsizes, so the three
  // settings belong together: a long introduction ends in dots on its second line.
  intro_.set_lines(2);
  intro_.set_ellipsize(Pango::ELLIPSIZE_END);
  intro_.get_style_context()->add_class("contact-detail-intro");
  texts->pack_start(intro_, Gtk::PACK_SHRINK);
  texts->pack_start(medals_, Gtk::PACK_SHRINK);
  band->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  auto* chatButton = Gtk::make_managed<Gtk::Button>();
  auto* chatContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* chatIcon = Gtk::make_managed<Gtk::Image>();
  chatIcon->set_from_icon_name("mail-send-symbolic", Gtk::ICON_SIZE_BUTTON);
  chatContent->pack_start(*chatIcon, Gtk::PACK_SHRINK);
  chatContent->pack_start(*Gtk::make_managed<Gtk::Label>("聊天"), Gtk::PACK_SHRINK);
  chatButton->add(*chatContent);
  chatButton->get_style_context()->add_class("contact-chat-button");
  chatButton->set_valign(Gtk::ALIGN_CENTER);
  // The button is a child of this pane and goes with it, so the handler can capture this.
  chatButton->signal_clicked().connect([this] { openContactChat(container_, raw_); });
  band->pack_end(*chatButton, Gtk::PACK_SHRINK);
  pack_start(*band, Gtk::PACK_SHRINK);

  auto* heading = detailLabel("指令", "contact-detail-section");
  pack_start(*heading, Gtk::PACK_SHRINK);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With no horizontal scrolling the width stays bound to the pane, which makes long descriptions
  // wrap instead of running out to the side.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  instructions_.set_margin_start(kDetailPadding);
  instructions_.set_margin_end(kDetailPadding);
  instructions_.set_margin_bottom(kDetailPadding);
  scroller->add(instructions_);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Has to follow show_all, which would make both visible again while they are still empty.
  intro_.hide();
  medals_.hide();

  auto info = container_.get(chat::chatInfoProvider, id);
  infoSub_ = info->listen([this](const chat::ChatInfo& i) { showInfo(i); });
  // Draws the current state once by hand, so a record that is already loaded shows without waiting
  // for its next change.
  showInfo(info->state());
  // The lambda captures nothing and takes its values as parameters: parameters are copied into the
  // coroutine's frame, while captures would die with the temporary lambda at the end of this
  // statement. The shared pointer keeps the notifier alive during the load. The result arrives
  // through the listener above, and a failure is only logged.
  tasks_.spawn([](std::shared_ptr<chat::ChatInfoNotifier> notifier,
                  proto::ChatType type) -> core::Task<void> {
    try {
      auto load = notifier->loadChatInfo(type);
      co_await std::move(load);
    } catch (...) {
      core::logApiError(std::current_exception());
    }
  }(info, chatType));

  auto instructions = container_.get(contactInstructionsProvider);
  instructionsSub_ = instructions->listen([this](const auto&) { showInstructions(); });
  // Draws the list the provider holds now; the load started below sets a new one, and the listener
  // redraws it.
  showInstructions();
  tasks_.spawn(loadContactInstructions(container_, raw_));
}

ContactDetail::~ContactDetail() {
  // Both subscriptions end here, before the member widgets that their handlers draw into are
  // destroyed.
  infoSub_.reset();
  instructionsSub_.reset();
}

void ContactDetail::showInfo(const chat::ChatInfo& info) {
  // A record still loading (or failed) has nothing to add.
  if (info.loading) {
    intro_.hide();
    medals_.hide();
    ui::discardChildren(vipSlot_);
    return;
  }
  fillDetailVip(vipSlot_, info);
  const bool friendRow = rawInt(raw_, "chatType") == proto::CT_P2P;
  // A friend's introduction stands alone, while other chats get a prefix: "hello" becomes
  // "简介：hello".
  intro_.set_text(friendRow ? info.introduction : "简介：" + info.introduction);
  // Tests the record's text and not the label's, which for other chats holds at least the prefix.
  intro_.set_visible(!info.introduction.empty());
  fillDetailMedals(medals_, info);
}

void ContactDetail::showInstructions() {
  // The rows are rebuilt from scratch at each change, so no pointer to a row may be kept
  // elsewhere.
  ui::discardChildren(instructions_);
  for (const ContactInstruction& instruction : container_.get(contactInstructionsProvider)->get()) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    row->pack_start(*detailLabel(instruction.name, "contact-instruction-name"), Gtk::PACK_SHRINK);
    auto* desc = detailLabel(instruction.desc, "contact-instruction-desc");
    desc->set_line_wrap(true);
    row->pack_start(*desc, Gtk::PACK_SHRINK);
    instructions_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  instructions_.show_all();
}

// Sends the answer to an application, where agree is 1 to accept and 2 to reject. Only typ 1 and
// typ 2 can be answered; another typ ends without a request. Row and hooks are taken by value, so
// the coroutine does not depend on the pane's own copies after a wait.
core::Task<void> answerApplication(core::Container& container, nlohmann::json raw, int agree,
                                   ApplicationListHooks hooks) {
  const std::int64_t typ = rawInt(raw, "typ");
  const std::int64_t requestId = rawInt(raw, "requestId");
  std::string text;
  if (typ == 1) {
    auto call = agreeFriendApply(requestId, agree);
    text = co_await std::move(call);
  } else if (typ == 2) {
    auto call = agreeGroupInvite(requestId, agree);
    text = co_await std::move(call);
  } else {
    co_return;
  }
  // A failed request changes nothing and refreshes nothing.
  if (text.empty()) co_return;
  const auto doc = core::parseJson(text);
  const std::int64_t code = rawInt(doc, "code");
  const std::string msg = rawText(doc, "msg");
  bool answered = false;
  if (code == 1) {
    // Each hook may be unset, and calling an empty std::function throws.
    if (hooks.markHandled) hooks.markHandled(requestId);
    if (agree == 1) {
      auto chats = container.get(conversations::conversationListProvider);
      // The server has already accepted at this point, so a failed reload of the conversations is
      // logged and the steps below still run.
      try {
        auto reload = chats->reloadAndOpenFirstConversation();
        co_await std::move(reload);
      } catch (...) {
        core::logApiError(std::current_exception());
      }
    }
    answered = true;
  } else {
    app::showToast(msg);
    // For typ 1 these exact texts mean the application is already settled, so it counts as
    // answered although the code is not 1. With another message the row keeps its state and its
    // buttons.
    answered =
        typ == 1 && (msg == "该申请已被处理" || msg == "您已添加过对方" || msg == "对方已在群聊中");
  }
  // Runs after a refusal too, not just after a success.
  container.get(app::friendRequestCountProvider)->startRefresh();
  if (answered) {
    if (hooks.setField) hooks.setField(requestId, "agree", agree);
    auto selected = container.get(selectedContactProvider);
    // Only while this application is still the one shown.
    if (sameContactRow(selected->get(), raw)) {
      raw["agree"] = agree;
      // Comes last because the new row rebuilds the pane. With "agree" now 1, for instance, the
      // rebuilt pane offers "进入聊天" in place of the buttons.
      selected->set(std::move(raw));
    }
  }
}

// The answer area is chosen once, from the row as it is now. A later answer shows up through a new
// pane built from the changed row, not through an update of this one.
ApplicationDetail::ApplicationDetail(core::Container& container, nlohmann::json raw,
                                     ApplicationListHooks hooks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      raw_(std::move(raw)),
      hooks_(std::move(hooks)) {
  addContactsPagesCss();
  get_style_context()->add_class("application-detail");
  const std::int64_t typ = rawInt(raw_, "typ");
  const std::int64_t chatType = rawInt(raw_, "chatType");
  std::string avatar = rawText(raw_, "senderAvatarUrl");
  std::string name = rawText(raw_, "senderNickname");
  std::string id = rawText(raw_, "userId");
  // The sender's fields are the default. For a typ 3 row the id changes as well, and that id also
  // picks the info record the pane listens to below.
  if (typ == 2 && chatType == 3) {
    avatar = rawText(raw_, "botAvatarUrl");
    name = rawText(raw_, "botName");
  } else if (typ == 3) {
    avatar = rawText(raw_, "groupAvatarUrl");
    name = rawText(raw_, "groupName");
    id = rawText(raw_, "chatId");
  }

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  top->get_style_context()->add_class("application-detail-top");
  top->pack_start(*detailAvatar(avatar), Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* nameLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* nameLabel = detailLabel(name, "contact-detail-name");
  nameLabel->set_ellipsize(Pango::ELLIPSIZE_END);
  nameLine->pack_start(*nameLabel, Gtk::PACK_SHRINK);
  nameLine->pack_start(vipSlot_, Gtk::PACK_SHRINK);
  texts->pack_start(*nameLine, Gtk::PACK_SHRINK);
  texts->pack_start(*detailLabel("ID：" + id, "contact-detail-id"), Gtk::PACK_SHRINK);
  texts->pack_start(medals_, Gtk::PACK_SHRINK);
  top->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*top, Gtk::PACK_SHRINK);

  // The answer area by the application's state.
  auto* answers = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  answers->get_style_context()->add_class("application-answers");
  const std::int64_t agree = rawInt(raw_, "agree");
  const std::int64_t ignored = rawInt(raw_, "ignore");
  // The buttons need both fields at 0. An accepted row is tested next, so "agree" 1 wins over
  // "ignore" 1.
  if (agree == 0 && ignored == 0) {
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* reject = Gtk::make_managed<Gtk::Button>("拒绝");
    reject->get_style_context()->add_class("application-reject");
    auto* accept = Gtk::make_managed<Gtk::Button>("接受");
    accept->get_style_context()->add_class("application-accept");
    reject->signal_clicked().connect(
        [this] { tasks_.spawn(answerApplication(container_, raw_, 2, hooks_)); });
    accept->signal_clicked().connect(
        [this] { tasks_.spawn(answerApplication(container_, raw_, 1, hooks_)); });
    buttons->pack_start(*reject, Gtk::PACK_SHRINK);
    buttons->pack_start(*accept, Gtk::PACK_SHRINK);
    answers->pack_start(*buttons, Gtk::PACK_SHRINK);
    auto* ignoreButton = Gtk::make_managed<Gtk::Button>("忽略申请");
    ignoreButton->set_relief(Gtk::RELIEF_NONE);
    ignoreButton->set_halign(Gtk::ALIGN_START);
    ignoreButton->get_style_context()->add_class("application-ignore");
    ignoreButton->signal_clicked().connect([this] { tasks_.spawn(ignore()); });
    answers->pack_start(*ignoreButton, Gtk::PACK_SHRINK);
  } else if (agree == 1) {
    auto* enter = Gtk::make_managed<Gtk::Button>("进入聊天");
    enter->set_halign(Gtk::ALIGN_START);
    enter->get_style_context()->add_class("application-accept");
    // Opens the row's "chatId", which can differ from the ID shown above: that one is "userId"
    // unless typ is 3.
    enter->signal_clicked().connect([this] {
      container_.get(app::homeCoverProvider)->set(app::HomeCover::none);
      openTargetChat(container_, rawText(raw_, "chatId"));
    });
    answers->pack_start(*enter, Gtk::PACK_SHRINK);
  } else {
    // An answer wins over ignoring: "agree" 2 with "ignore" 1 reads "已拒绝", and "agree" 0 with
    // "ignore" 1 falls through to "已忽略".
    const char* state = agree == 2   ? "已拒绝"
                        : agree == 3 ? "已过期"
                        : agree == 4 ? "已解散"
                                     : "已忽略";
    answers->pack_start(*detailLabel(state, "application-state"), Gtk::PACK_SHRINK);
  }
  pack_start(*answers, Gtk::PACK_SHRINK);

  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  divider->get_style_context()->add_class("application-divider");
  pack_start(*divider, Gtk::PACK_SHRINK);

  auto* lines = Gtk::make_managed<Gtk::Grid>();
  lines->get_style_context()->add_class("application-lines");
  lines->set_row_spacing(12);
  lines->set_column_spacing(24);
  int row = 0;
  // The row number moves on only when a line is really added, so lines skipped below leave no gap
  // in the grid.
  auto addLine = [&](const std::string& label, const std::string& value) {
    lines->attach(*detailLabel(label, "application-line-label"), 0, row);
    auto* v = detailLabel(value, "application-line-value");
    v->set_line_wrap(true);
    v->set_hexpand(true);
    lines->attach(*v, 1, row);
    ++row;
  };
  const ApplicationTexts kind = applicationTexts(raw_);
  if (!kind.heading.empty()) addLine(kind.heading, kind.content);
  if (!kind.timeLabel.empty()) addLine(kind.timeLabel, rawText(raw_, "createTimeText"));
  // The remark line appears even when the remark is empty, unlike the operator line, which needs a
  // name.
  if (typ != 3) addLine("备注信息", rawText(raw_, "remark"));
  const std::string op = rawText(raw_, "operatorNickname");
  if (!op.empty()) addLine("操作人", op);
  pack_start(*lines, Gtk::PACK_SHRINK);
  // Read once while the pane is built, so both removal providers have to be filled before; a later
  // change shows only in a new pane.
  if (container_.get(memberRemovedProvider)->get()) {
    const nlohmann::json& removal = container_.get(memberRemovalProvider)->get();
    auto* line = detailLabel("此用户曾被 " + rawText(removal, "operatorName") + "  于 " +
                                 rawText(removal, "createTimeText") + " 移除群聊",
                             "application-removed");
    line->set_line_wrap(true);
    pack_start(*line, Gtk::PACK_SHRINK);
  }
  show_all();
  // As in ContactDetail, hidden after show_all and shown again once the record brings medals.
  medals_.hide();

  auto info = container_.get(chat::chatInfoProvider, id);
  infoSub_ = info->listen([this](const chat::ChatInfo& i) { showInfo(i); });
  showInfo(info->state());
}

// Ends the listening before the badge slot and medal box are destroyed.
ApplicationDetail::~ApplicationDetail() { infoSub_.reset(); }

void ApplicationDetail::showInfo(const chat::ChatInfo& info) {
  // A record that is loading leaves the badge and medals as they are, where ContactDetail clears
  // them.
  if (info.loading) return;
  fillDetailVip(vipSlot_, info);
  fillDetailMedals(medals_, info);
}

// Works on the pane's members after its wait, so it has to run in the pane's own tasks_. An empty
// answer means the request failed, and nothing changes.
core::Task<void> ApplicationDetail::ignore() {
  auto call = ignoreFriendApply(rawInt(raw_, "requestId"));
  const std::string text = co_await std::move(call);
  if (text.empty()) co_return;
  const auto doc = core::parseJson(text);
  // Refers to the container directly, so the last calls below do not go through a member of the
  // pane being replaced.
  auto& container = container_;
  if (rawInt(doc, "code") == 1) {
    const std::int64_t requestId = rawInt(raw_, "requestId");
    if (hooks_.markHandled) hooks_.markHandled(requestId);
    if (hooks_.setField) hooks_.setField(requestId, "ignore", 1);
    // Changes a copy, which is then moved into the provider. With "agree" 0 and "ignore" 1 the
    // rebuilt pane shows "已忽略".
    nlohmann::json raw = raw_;
    raw["ignore"] = 1;
    // Rebuilds this pane: nothing of it may be touched after.
    container.get(app::friendRequestCountProvider)->startRefresh();
    container.get(selectedContactProvider)->set(std::move(raw));
    co_return;
  }
  // After a refusal the row is not touched, so the buttons stay for another try; only the request
  // count is fetched again.
  app::showToast(rawText(doc, "msg"));
  container.get(app::friendRequestCountProvider)->startRefresh();
}

}  // namespace contacts
