/*
 * Lets the user pick chats from three address book tabs and sends a message, post or card to them.
 * Each tab's model filters the cached address book by its search text and hands a list one page at
 * a time; a tap on a row changes the selection, which redraws the rows of all tabs and the pane on
 * the right. Sending copies the arguments and the selection into a detached coroutine, so the
 * answer is still handled when the dialog has gone. The selection is held twice, as targets to
 * send and as entries to draw, and both must change together. Work that finishes later checks a
 * liveness token before it touches the dialog. The install function at the end hooks the dialog
 * into the share card and must run before that card can open it.
 */
#include "features/chat/forward_dialog.h"

#include <glib.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <any>
#include <optional>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/app_container.h"
#include "app/root/navigator.h"
#include "app/toast/toast.h"
#include "core/async/completer.h"
#include "core/log/log.h"
#include "core/proto/conversation.pb.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "ui/theme/theme_css.h"
#include "features/chat/message_list.h"
#include "features/chat/sticker_message_dialog.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/chat/views/row_slots.h"
#include "features/contacts/address_book_cache.h"
#include "features/conversations/conversation_list.h"
#include "ui/avatar/avatar.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/lists/lazy_list.h"
#include "ui/share/share_card_dialog.h"
#include "ui/share/share_services.h"
#include "core/text/json_text.h"

namespace chat {

namespace {

constexpr int kForwardTargetAvatar = 32;
constexpr int kForwardSelectedAvatar = 26;
// Both avatar sizes, 32 and 26, ask for this one thumbnail size, so a target looks up the same
// size in the tab row and in the selected pane.
constexpr double kForwardAvatarCache = 120;
constexpr int kForwardLeftWidth = 380;
constexpr int kForwardRightWidth = 240;
constexpr int kForwardBodyHeight = 440;
constexpr int kForwardRowHeight = 48;
// Row kinds for the lazy list: rowKind chooses one and createRow builds the widget that fits it,
// so the two must agree.
constexpr int kForwardEntryKind = 0;
constexpr int kForwardSpinnerKind = 1;
const char* const kForwardTabTitles[] = {"好友", "群聊", "机器人"};

// Lower-cases the name and returns it as UTF-16 units for compareByLowerName. The length GLib
// reports excludes the terminator. If the conversion fails, the result is empty, and such a name
// sorts before any non-empty one.
std::u16string lowerUtf16(const std::string& name) {
  gchar* lower = g_utf8_strdown(name.c_str(), static_cast<gssize>(name.size()));
  glong length = 0;
  gunichar2* units = g_utf8_to_utf16(lower, -1, nullptr, &length, nullptr);
  g_free(lower);
  std::u16string out;
  if (units) out.assign(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(length));
  g_free(units);
  return out;
}

// Lower-cases without leaving UTF-8. The cached names and the search text both go through it,
// which is what makes the byte search in loadMore ignore case.
std::string lowerUtf8(const std::string& text) {
  gchar* lower = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = lower ? lower : "";
  g_free(lower);
  return out;
}

// The sort is stable, so names that differ only in case, such as "Bob" and "bob", compare as equal
// and keep the order they came in.
void sortByLowerName(std::vector<proto::AddressBookInfo>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return compareByLowerName(a.name(), b.name()) < 0;
  });
}

ui::ThumbnailSize forwardAvatarCache() { return {kForwardAvatarCache, kForwardAvatarCache}; }

// The envelope's code and msg; none when the body is not an envelope.
std::optional<std::pair<int, std::string>> forwardEnvelope(const std::string& body) {
  auto json = core::parseJson(body);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto code = json.find("code");
  // A missing code, or one sent as a string or a fraction, counts as no envelope at all, while a
  // missing msg just becomes an empty text.
  if (code == json.end() || !code->is_number_integer()) return std::nullopt;
  std::string msg;
  if (auto m = json.find("msg"); m != json.end() && m->is_string()) msg = m->get<std::string>();
  return std::make_pair(code->get<int>(), msg);
}

// False (and the toast it calls for) unless the answer is a success.
bool forwardSucceeded(const std::string& body) {
  // Done before the body is judged, so the loading indicator goes away on each of the three
  // outcomes below.
  app::closeLoading();
  auto envelope = forwardEnvelope(body);
  if (!envelope) {
    app::showToast(kForwardBadAnswer);
    return false;
  }
  // Only code 1 is a success. For {"code":5,"msg":"x"} the toast shows "x" and the result is
  // false, so the caller reloads nothing and the dialog stays open.
  if (envelope->first != 1) {
    app::showToast(envelope->second);
    return false;
  }
  return true;
}

// Asks the chat's list to load again from the sequence of the message at its front. A list that
// holds no messages starts from 0.
void reloadNewest(core::Container& container, proto::ChatType chatType,
                  const std::string& chatId) {
  auto list = container.get(messageListProvider, chatId);
  const MessageList& messages = list->state();
  const std::int64_t sequence = messages.empty() ? 0 : messages.front()->sequence;
  list->loadMessagesBySequence(chatType, chatId, sequence);
}

// Sends and handles the answer without touching the dialog, which may be gone by then;
// `close` closes it when it is still open.
core::Task<void> runForward(core::Container& container, ForwardArgs args,
                            std::vector<ForwardTarget> selection, std::shared_ptr<bool> inFlight,
                            std::function<void(bool)> close) {
  *inFlight = true;
  // Read before the first suspension, to be compared when the answer arrives. The arguments and
  // the selection are taken by value, so the coroutine owns them across the wait; the container is
  // a reference and must outlive the request.
  const std::int64_t generation = core::sessionGeneration;
  bool succeeded = false;
  bool shared = false;
  auto onAnswer = [&](ForwardKind kind, const std::string& body) {
    // An answer for the account that signed out reloads nothing of the next one.
    if (generation != core::sessionGeneration) return;
    // A forwarded message refreshes at most the chat it came from, while the other kinds reload
    // each target. Both handlers return false on a failed answer, after showing its toast.
    const bool ok = kind == ForwardKind::message
                        ? onMessageForwardDone(container, args, selection, body)
                        : onForwardDone(container, selection, body);
    if (!ok) return;
    succeeded = true;
    // Posts and chat cards report true to whoever opened the dialog. A forwarded message closes it
    // as well, but with false.
    shared = kind == ForwardKind::post || kind == ForwardKind::chatCard;
  };
  try {
    co_await sendForward(args, selection, onAnswer);
  } catch (const std::exception& e) {
    // A failed request shows nothing; the dialog keeps its selection for another try.
    core::appLog(std::string("forward failed: ") + e.what());
  }
  *inFlight = false;
  // The flag is cleared first, so the dialog can send again if it stays open. An answer ignored
  // because the session changed leaves succeeded false and does not close the dialog.
  if (succeeded && close) close(shared);
}

// The raw dialog pointer may dangle once the refresh has suspended, so it is used only after the
// weak token has been locked.
core::Task<void> refreshBookThenReset(std::weak_ptr<bool> alive, ForwardDialog* dialog) {
  try {
    co_await contacts::reloadAddressBookCache();
  } catch (const std::exception& e) {
    core::appLog(std::string("forward dialog: address book refresh failed: ") + e.what());
    // A failed refresh leaves the tabs as they were filled from the cache.
    co_return;
  }
  if (alive.lock()) dialog->resetForwardTabs();
}

Gtk::Label* forwardNameLabel(const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_lines(1);
  label->set_xalign(0);
  label->set_hexpand(true);
  label->get_style_context()->add_class(cssClass);
  return label;
}

// One target row: avatar, name and the check box; a tap anywhere on it toggles.
class ForwardTargetRow : public ui::TapArea {
 public:
  ForwardTargetRow() {
    get_style_context()->add_class("forward-target-row");
    set_size_request(-1, kForwardRowHeight);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    box->set_margin_start(12);
    box->set_margin_end(12);
    avatar = ui::buildAvatar("", kForwardTargetAvatar, forwardAvatarCache());
    avatar->set_valign(Gtk::ALIGN_CENTER);
    box->pack_start(*avatar, Gtk::PACK_SHRINK);
    name = forwardNameLabel("forward-target-name");
    box->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    // The box only mirrors the selection: bindRow sets it and no handler listens to it. Changes go
    // through the row's tap.
    check = Gtk::make_managed<Gtk::CheckButton>();
    check->set_valign(Gtk::ALIGN_CENTER);
    check->set_can_focus(false);
    box->pack_end(*check, Gtk::PACK_SHRINK);
    add(*box);
    show_all();
  }

  Gtk::Widget* avatar = nullptr;
  Gtk::Label* name = nullptr;
  Gtk::CheckButton* check = nullptr;
  // Position in the model's shown entries while the row is bound, -1 otherwise; the tap handler
  // refuses -1.
  int index = -1;
};

class ForwardSpinnerRow : public Gtk::Box {
 public:
  ForwardSpinnerRow() {
    set_size_request(-1, kForwardRowHeight);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(16, 16);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
    show_all();
  }
};

void addForwardDialogCss() {
  // Once: adding a part reloads the whole stylesheet; theme changes rebuild it anyway.
  static bool added = false;
  if (added) return;
  added = true;
  // The rules name their colours with @ instead of building them from the palette argument, so the
  // text is the same for each theme. The :disabled rules take effect when bindRow makes a row
  // insensitive at the selection limit.
  ui::addThemeCss("forward-dialog", [](const ui::AppPalette&) {
    return ".forward-title-row { padding: 12px 16px 8px 20px; }\n"
           ".forward-title { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
           ".forward-tab-page { padding: 8px 10px 0 10px; }\n"
           ".forward-tabs, .forward-tabs > stack, .forward-tabs > header {"
           " background-color: @surface; background-image: none; border-color: @separator; }\n"
           ".forward-tabs > header tab label { color: @textSecondary; }\n"
           ".forward-tabs > header tab:checked label { color: @primary; }\n"
           ".forward-tabs > header tab:checked { box-shadow: inset 0 -2px @primary; }\n"
           ".forward-dialog button.flat, .forward-dialog button image { color: @textSecondary; }\n"
           ".forward-target-row:hover { background-color: @hoverBackground; }\n"
           ".forward-target-name { font-size: 14px; color: @textPrimary; }\n"
           ".forward-target-row:disabled .forward-target-name { color: @textDisabled; }\n"
           ".forward-target-row:disabled { opacity: 0.5; }\n"
           ".forward-target-row check { border: 1px solid @border; border-radius: 4px;"
           " background-image: none; background-color: @surface; }\n"
           ".forward-target-row check:checked { background-color: @primary;"
           " border-color: @primary; color: white; }\n"
           ".forward-selected-pane { padding: 12px 16px 16px 16px;"
           " border-left: 1px solid @separator; }\n"
           ".forward-selected-count { font-size: 14px; color: @textSecondary; }\n"
           ".forward-selected-row { padding: 4px 0; }\n"
           ".forward-selected-name { font-size: 13px; color: @textPrimary; }\n";
  });
}

}  // namespace

// One tab: its state, and the model of its list.
class ForwardTabModel : public ui::LazyListModel {
 public:
  ForwardTabModel(ForwardDialog& dialog, int tab) : dialog_(dialog), tab(tab) {}

  // The tab code carried by a ForwardTarget: 1 for friends, 2 for groups, 3 for bots.
  // chatTypeOfTabCode turns it back into a chat type, so the two must change together.
  int code() const { return tab + 1; }
  std::shared_ptr<const contacts::AddressBookList> source() const {
    switch (tab) {
      case 0:
        return contacts::cachedFriends();
      case 1:
        return contacts::cachedGroups();
      default:
        return contacts::cachedBots();
    }
  }

  // The names of `list` lower-cased, kept while the cache keeps that list: every keystroke
  // filters the whole list again.
  const std::vector<std::string>& lowerNamesOf(
      const std::shared_ptr<const contacts::AddressBookList>& list) {
    // Lists are compared by pointer, not by content. Holding the shared pointer keeps the old list
    // alive, so a new list can't turn up at the same address and be mistaken for it.
    if (list != loweredList) {
      loweredList = list;
      lowerNames.clear();
      lowerNames.reserve(list->size());
      for (const auto& entry : *list) lowerNames.push_back(lowerUtf8(entry.name()));
    }
    return lowerNames;
  }

  // While more pages remain, one extra row holds the spinner. With 20 entries shown and hasMore
  // set there are 21 rows, and index 20 is the spinner.
  int rowCount() const override { return static_cast<int>(shown.size()) + (hasMore ? 1 : 0); }
  int rowKind(int index) const override {
    return index < static_cast<int>(shown.size()) ? kForwardEntryKind : kForwardSpinnerKind;
  }
  Gtk::Widget* createRow(int kind) override {
    if (kind == kForwardSpinnerKind) return Gtk::make_managed<ForwardSpinnerRow>();
    auto* row = Gtk::make_managed<ForwardTargetRow>();
    // Rows are rebound to other entries, so the handler reads the index at tap time instead of
    // capturing an entry when the row is created.
    row->setOnTap([this, row] {
      if (row->index < 0 || row->index >= static_cast<int>(shown.size())) return;
      // A copy, so the toggle does not depend on a reference into the shown entries while it
      // refreshes the lists.
      const proto::AddressBookInfo entry = shown[static_cast<std::size_t>(row->index)];
      dialog_.toggleForwardTarget(tab, entry, !dialog_.isSelected(entry.id()));
    });
    return row;
  }
  void bindRow(Gtk::Widget& widget, int index) override {
    // The spinner row fails this cast and returns here. Its index equals the size of the shown
    // entries, so the lookup below would run past the end.
    auto* row = dynamic_cast<ForwardTargetRow*>(&widget);
    if (!row) return;
    const auto& entry = shown[static_cast<std::size_t>(index)];
    row->index = index;
    ui::updateAvatar(*row->avatar, entry.avatarurl(), kForwardTargetAvatar, forwardAvatarCache());
    row->name->set_text(entry.name());
    const bool ticked = dialog_.isSelected(entry.id());
    row->check->set_active(ticked);
    // At the limit only the ticked rows stay enabled, so they can be unticked.
    const bool full = dialog_.selection().size() >= kMaxForwardTargets;
    row->set_sensitive(ticked || !full);
  }
  void unbindRow(Gtk::Widget& widget) override {
    if (auto* row = dynamic_cast<ForwardTargetRow*>(&widget)) row->index = -1;
  }
  // Entries are keyed by id, so a row keeps its key when a sort moves it. The spinner has a fixed
  // key of its own.
  std::string rowKey(int index) const override {
    return index < static_cast<int>(shown.size()) ? shown[static_cast<std::size_t>(index)].id()
                                                  : std::string("#more");
  }

  ForwardDialog& dialog_;
  int tab;
  std::string search;
  // The number of the next page to load, counted over the filtered list, so it has to return to 0
  // whenever the filter changes.
  int page = 0;
  // Set only while loadMore runs, which finishes without suspending; it stops a nested call from
  // adding the same page twice.
  bool loading = false;
  // True until a page reaches the end of the filtered list. It also decides whether the spinner
  // row exists.
  bool hasMore = true;
  std::vector<proto::AddressBookInfo> shown;
  Gtk::SearchEntry* entry = nullptr;
  Gtk::ScrolledWindow* scroller = nullptr;
  ui::LazyList* list = nullptr;
  // True while an idle check is queued, so a burst of size changes leads to one check.
  bool checkPending = false;
  // Into the dialog: cut when it goes, before its children emit on their way down.
  std::vector<sigc::connection> connections;
  std::shared_ptr<const contacts::AddressBookList> loweredList;
  std::vector<std::string> lowerNames;
};

// Compares the lower-cased names unit by unit in UTF-16, and a name that is a prefix of the other
// comes first: "Ab" against "abc" matches for two units and then gives -1. Characters beyond the
// basic plane sort by their surrogates, so U+1F600 (D83D DE00) comes before U+FF5E.
int compareByLowerName(const std::string& a, const std::string& b) {
  const std::u16string la = lowerUtf16(a);
  const std::u16string lb = lowerUtf16(b);
  const std::size_t n = std::min(la.size(), lb.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (la[i] != lb[i]) return la[i] < lb[i] ? -1 : 1;
  }
  if (la.size() == lb.size()) return 0;
  return la.size() < lb.size() ? -1 : 1;
}

// The reverse of ForwardTabModel::code; any number outside 1 to 3 gives the unknown type.
proto::ChatType chatTypeOfTabCode(int code) {
  switch (code) {
    case 1:
      return proto::CT_P2P;
    case 2:
      return proto::CT_GROUP;
    case 3:
      return proto::CT_BOT;
    default:
      return proto::CT_UNKNOWN;
  }
}

std::string forwardSelectedText(std::size_t count) {
  return "已选择（" + std::to_string(count) + "/" + std::to_string(kMaxForwardTargets) + "）";
}

// Finishes a forward that is not of the message kind. The returned value tells runForward whether
// it may close the dialog.
bool onForwardDone(core::Container& container, const std::vector<ForwardTarget>& receive,
                   const std::string& body) {
  if (!forwardSucceeded(body)) return false;
  app::showToast(kForwardSucceeded);
  for (const auto& target : receive) {
    // The target stores a tab code, not a chat type, so it is mapped before the reload.
    reloadNewest(container, chatTypeOfTabCode(target.chatType), target.chatId);
  }
  container.get(conversations::conversationListProvider)->refreshConversations();
  return true;
}

bool onMessageForwardDone(core::Container& container, const ForwardArgs& args,
                          const std::vector<ForwardTarget>& receive, const std::string& body) {
  if (!forwardSucceeded(body)) return false;
  // Only the chat it came from shows the copy at once; the others see it when opened.
  const bool intoSource = std::any_of(receive.begin(), receive.end(), [&](const auto& t) {
    // Both sides are tab codes here, not proto chat types. The id alone would not tell apart two
    // chats of different types.
    return t.chatId == args.chatId && t.chatType == args.chatTypeCode;
  });
  if (intoSource) reloadNewest(container, args.chatType, args.chatId);
  container.get(conversations::conversationListProvider)->refreshConversations();
  app::showToast(kForwardSucceeded);
  return true;
}

// Builds the whole widget tree, fills the tabs from the cached address book and then starts a
// refresh in the background. The close callback takes true only after a post or chat card was
// sent, and it may be empty.
ForwardDialog::ForwardDialog(core::Container& container, ForwardArgs args,
                             std::function<void(bool)> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      args_(std::move(args)),
      close_(std::move(close)) {
  addForwardDialogCss();
  get_style_context()->add_class("forward-dialog");
  // The models must exist before buildTab runs, because the lists and handlers keep references to
  // them. Each sits behind a unique_ptr, so its address stays put while the vector grows.
  for (int tab = 0; tab < kTabCount; ++tab) {
    tabModels_.push_back(std::make_unique<ForwardTabModel>(*this, tab));
  }

  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  title->get_style_context()->add_class("forward-title-row");
  auto* heading = Gtk::make_managed<Gtk::Label>(kForwardDialogTitle);
  heading->get_style_context()->add_class("forward-title");
  title->pack_start(*heading, Gtk::PACK_SHRINK);
  auto* x = Gtk::make_managed<Gtk::Button>();
  x->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  x->set_relief(Gtk::RELIEF_NONE);
  x->get_style_context()->add_class("flat");
  x->set_tooltip_text("关闭");
  x->signal_clicked().connect([this] {
    if (close_) close_(false);
  });
  title->pack_end(*x, Gtk::PACK_SHRINK);
  pack_start(*title, Gtk::PACK_SHRINK);

  auto* panes = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  panes->set_size_request(-1, kForwardBodyHeight);
  tabs_ = Gtk::make_managed<Gtk::Notebook>();
  tabs_->get_style_context()->add_class("forward-tabs");
  tabs_->set_size_request(kForwardLeftWidth, -1);
  for (int tab = 0; tab < kTabCount; ++tab) {
    tabs_->append_page(*buildTab(tab), kForwardTabTitles[tab]);
  }
  panes->pack_start(*tabs_, Gtk::PACK_EXPAND_WIDGET);

  auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  right->get_style_context()->add_class("forward-selected-pane");
  right->set_size_request(kForwardRightWidth, -1);
  count_ = Gtk::make_managed<Gtk::Label>(forwardSelectedText(0));
  count_->set_xalign(0);
  count_->get_style_context()->add_class("forward-selected-count");
  right->pack_start(*count_, Gtk::PACK_SHRINK);
  auto* selectedScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  selectedScroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  selectedBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  selectedScroll->add(*selectedBox_);
  right->pack_start(*selectedScroll, Gtk::PACK_EXPAND_WIDGET);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  buttons->set_halign(Gtk::ALIGN_END);
  closeButton_ = ui::buildDialogButton(
      [this] {
        if (close_) close_(false);
      },
      kForwardCloseLabel);
  sendButton_ = ui::buildDialogButton([this] { send(); }, kForwardSendLabel, true);
  buttons->pack_start(*closeButton_, Gtk::PACK_SHRINK);
  buttons->pack_start(*sendButton_, Gtk::PACK_SHRINK);
  right->pack_end(*buttons, Gtk::PACK_SHRINK);
  panes->pack_start(*right, Gtk::PACK_SHRINK);
  pack_start(*panes, Gtk::PACK_EXPAND_WIDGET);
  show_all();

  // The first fill uses what the cache already holds, so the dialog does not wait for the network.
  // When the refresh succeeds, the tabs are filled a second time.
  resetForwardTabs();
  refreshBookThenReset(alive_, this).detach();
}

// The members go before the Gtk::Box base tears down the child widgets. A handler still connected
// at that point would run with a model that no longer exists.
ForwardDialog::~ForwardDialog() {
  for (auto& model : tabModels_) {
    for (auto& connection : model->connections) connection.disconnect();
  }
}

// Builds one tab page and stores its entry, scroller and list in the model as plain pointers. The
// widgets are managed, so their containers own them.
Gtk::Widget* ForwardDialog::buildTab(int tab) {
  ForwardTabModel& model = *tabModels_[static_cast<std::size_t>(tab)];
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  page->get_style_context()->add_class("forward-tab-page");
  model.entry = Gtk::make_managed<Gtk::SearchEntry>();
  model.entry->set_placeholder_text("搜索");
  model.connections.push_back(model.entry->signal_changed().connect(
      [this, tab, &model] { onForwardSearchChanged(tab, model.entry->get_text()); }));
  page->pack_start(*model.entry, Gtk::PACK_SHRINK);
  model.scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  model.scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  ui::LazyList::Options options;
  // Matches the height the rows request, so the estimated extent is close before the rows have
  // been measured.
  options.estimatedRowHeight = kForwardRowHeight;
  model.list = Gtk::make_managed<ui::LazyList>(static_cast<ui::LazyListModel&>(model), options);
  model.scroller->add(*model.list);
  auto adjustment = model.scroller->get_vadjustment();
  model.connections.push_back(
      adjustment->signal_value_changed().connect([this, tab] { onForwardTabScroll(tab); }));
  // A page shorter than the viewport cannot be scrolled to its end: look again once the
  // list has its new size (not from inside the layout that changed it).
  model.connections.push_back(adjustment->signal_changed().connect([this, tab, &model] {
    if (model.checkPending) return;
    model.checkPending = true;
    Glib::signal_idle().connect_once([this, tab, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.lock()) return;
      // Cleared before the check, because a page loaded by it changes the size again and must be
      // able to queue the next look. Pages follow one another this way until the viewport is full
      // or none are left.
      tabModels_[static_cast<std::size_t>(tab)]->checkPending = false;
      onForwardTabScroll(tab);
    });
  }));
  page->pack_start(*model.scroller, Gtk::PACK_EXPAND_WIDGET);
  return page;
}

// Starts all tabs over from their first page. The search text and the selection are kept, so a
// refresh that lands while the user is typing or ticking loses neither.
void ForwardDialog::resetForwardTabs() {
  for (auto& model : tabModels_) {
    model->page = 0;
    // Must be true before the load calls below, since loadMore returns at once for a tab marked as
    // finished.
    model->hasMore = true;
    model->shown.clear();
    model->list->reset();
  }
  loadMoreForwardFriends();
  loadMoreForwardGroups();
  loadMoreForwardBots();
}

void ForwardDialog::loadMoreForwardFriends() { loadMore(0); }
void ForwardDialog::loadMoreForwardGroups() { loadMore(1); }
void ForwardDialog::loadMoreForwardBots() { loadMore(2); }

// Filters the cached list, appends the next page of matches and redraws the tab. With page size P,
// page 2 and 2P + 3 matches, start is 2P, three entries are added, end equals n and hasMore turns
// false.
void ForwardDialog::loadMore(int tab) {
  ForwardTabModel& model = *tabModels_[static_cast<std::size_t>(tab)];
  if (model.loading || !model.hasMore) return;
  model.loading = true;
  // Every page filters the whole list again, so a rebuilt cache shows from the next page.
  const auto source = model.source();
  // Runs parallel to the source: index i in both is the same entry.
  const std::vector<std::string>& lowerNames = model.lowerNamesOf(source);
  const std::string needle = lowerUtf8(model.search);
  std::vector<const proto::AddressBookInfo*> kept;
  for (std::size_t i = 0; i < source->size(); ++i) {
    // An empty search keeps all entries; otherwise the text may occur anywhere in the name.
    if (needle.empty() || lowerNames[i].find(needle) != std::string::npos) {
      // The pointers lead into the list that source holds, so they stay valid until the function
      // returns, even if the cache is replaced.
      kept.push_back(&(*source)[i]);
    }
  }
  const std::size_t start = static_cast<std::size_t>(model.page) * kForwardPageSize;
  const std::size_t n = kept.size();
  if (start < n) {
    const std::size_t end = std::min(start + kForwardPageSize, n);
    for (std::size_t i = start; i < end; ++i) model.shown.push_back(*kept[i]);
    ++model.page;
    model.hasMore = end < n;
  } else {
    // Reached when nothing matches, or when a rebuilt cache holds fewer matches than the pages
    // already taken.
    model.hasMore = false;
  }
  model.loading = false;
  // Pages are cut in the cache's order and sorted only after they are added, so a later page can
  // slip in between rows already shown: a and m followed by b become a, b, m.
  sortByLowerName(model.shown);
  model.list->reset();
}

void ForwardDialog::onForwardSearchChanged(int tab, const std::string& text) {
  ForwardTabModel& model = *tabModels_[static_cast<std::size_t>(tab)];
  // Back to the top first: a list left scrolled to its end would take the new first page
  // as read and load the next one at once.
  model.list->scrollToOffset(0);
  // The scroll bar's own value is set too, as it is held apart from the list's offset.
  model.scroller->get_vadjustment()->set_value(0);
  // Kept as typed; loadMore lower-cases it for each page.
  model.search = text;
  model.page = 0;
  model.shown.clear();
  model.hasMore = true;
  // It resets the list even when nothing matches, so the old rows go without a separate reset
  // here.
  loadMore(tab);
}

// Loads the next page once the list is within the load distance of its end. It serves both the
// scroll signal and the idle check after a size change. If the whole extent is shorter than that
// distance, the threshold is zero or less and offset 0 already qualifies.
void ForwardDialog::onForwardTabScroll(int tab) {
  ForwardTabModel& model = *tabModels_[static_cast<std::size_t>(tab)];
  if (!model.hasMore) return;
  // Not laid out yet: the size signal looks again.
  if (model.list->get_allocated_height() <= 1) return;
  // The list's own extent: the scroll bar's lags behind a reset by a layout.
  if (model.list->offset() >= model.list->maxExtent() - kForwardLoadMoreDistance) loadMore(tab);
}

// Matches by id alone, whichever tab the target was ticked in.
bool ForwardDialog::isSelected(const std::string& id) const {
  return std::any_of(selection_.begin(), selection_.end(),
                     [&](const ForwardTarget& t) { return t.chatId == id; });
}

// The flag is the state wanted, not a flip, so ticking an entry that is already selected changes
// nothing. The limit is not checked here: bindRow keeps it by disabling the unticked rows.
void ForwardDialog::toggleForwardTarget(int tab, const proto::AddressBookInfo& entry,
                                        bool ticked) {
  if (ticked) {
    if (isSelected(entry.id())) return;
    // The target and its entry are added as a pair, just as removeForwardTarget erases them as a
    // pair; the count and the pane are drawn from the entries, while sending uses the targets.
    selection_.push_back({entry.id(), tabModels_[static_cast<std::size_t>(tab)]->code()});
    selectedEntries_.push_back(entry);
  } else {
    removeForwardTarget(entry.id());
    // The removal has already refreshed the rows, so the call at the end is skipped.
    return;
  }
  refreshRows();
}

// Serves both unticking a row and the pane's remove button. An id that is not selected erases
// nothing and only redraws.
void ForwardDialog::removeForwardTarget(const std::string& id) {
  std::erase_if(selection_, [&](const ForwardTarget& t) { return t.chatId == id; });
  std::erase_if(selectedEntries_, [&](const auto& e) { return e.id() == id; });
  refreshRows();
}

void ForwardDialog::refreshRows() {
  // All tabs are redrawn, not just the one tapped, because reaching or leaving the limit changes
  // which rows are enabled in each of them.
  for (auto& model : tabModels_) model->list->changed(0, model->rowCount());
  rebuildSelectedPane();
}

void ForwardDialog::rebuildSelectedPane() {
  // Only the entries are sorted; selection_ keeps the order of ticking. The same index in the two
  // vectors can therefore mean different chats, and they must be matched by id.
  sortByLowerName(selectedEntries_);
  count_->set_text(forwardSelectedText(selectedEntries_.size()));
  // get_children returns a vector of its own, so removing rows does not disturb the loop. The rows
  // come from plain new rather than make_managed, so taking one out of the box does not free it
  // and it is deleted here.
  for (Gtk::Widget* child : selectedBox_->get_children()) {
    selectedBox_->remove(*child);
    delete child;
  }
  for (const auto& entry : selectedEntries_) {
    auto* row = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->get_style_context()->add_class("forward-selected-row");
    row->pack_start(*ui::buildAvatar(entry.avatarurl(), kForwardSelectedAvatar,
                                     forwardAvatarCache()),
                    Gtk::PACK_SHRINK);
    auto* name = forwardNameLabel("forward-selected-name");
    name->set_text(entry.name());
    row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    auto* remove = Gtk::make_managed<Gtk::Button>();
    remove->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
    remove->set_relief(Gtk::RELIEF_NONE);
    remove->set_tooltip_text("移除");
    // The id is captured by value, since the entry is a reference into a vector that the removal
    // changes.
    remove->signal_clicked().connect(
        [this, id = entry.id()] { Glib::signal_idle().connect_once([this, id, alive = std::weak_ptr<bool>(alive_)] {
          // After the click handler: the button is one of the rows rebuilt here.
          if (alive.lock()) removeForwardTarget(id);
        }); });
    row->pack_end(*remove, Gtk::PACK_SHRINK);
    row->show_all();
    selectedBox_->pack_start(*row, Gtk::PACK_SHRINK);
  }
}

// Ignores a second press while a request is running. The flag is shared with the coroutine, which
// can then clear it even after the dialog has been destroyed.
void ForwardDialog::send() {
  if (*inFlight_) return;
  runForward(container_, args_, selection_, inFlight_, close_).detach();
}

// This and the accessors below use at(), so a tab number outside the built tabs throws instead of
// reading past the vector.
const std::vector<proto::AddressBookInfo>& ForwardDialog::shownEntries(int tab) const {
  return tabModels_.at(static_cast<std::size_t>(tab))->shown;
}

bool ForwardDialog::hasMore(int tab) const {
  return tabModels_.at(static_cast<std::size_t>(tab))->hasMore;
}

Gtk::Entry& ForwardDialog::searchField(int tab) const {
  return *tabModels_.at(static_cast<std::size_t>(tab))->entry;
}

Gtk::Widget& ForwardDialog::tabList(int tab) const {
  return *tabModels_.at(static_cast<std::size_t>(tab))->scroller;
}

std::shared_ptr<ui::DialogRoute> pushForwardDialog(Gtk::Widget& context,
                                                   core::Container& container, ForwardArgs args,
                                                   std::function<void(bool)> onResult) {
  auto column = [&container, args](ui::DialogRoute& route) -> Gtk::Widget* {
    // The close callback is also held by a running send and can fire after the route has gone, so
    // it holds the route weakly. The isOpen check keeps a late answer from popping a dialog that
    // was already closed.
    std::weak_ptr<ui::DialogRoute> weak = route.shared_from_this();
    return Gtk::make_managed<ForwardDialog>(container, args, [weak](bool shared) {
      auto r = weak.lock();
      if (!r || !r->isOpen()) return;
      if (shared) {
        r->pop(true);
      } else {
        r->pop();
      }
    });
  };
  return ui::pushAppDialog(context, column, ui::AppDialogSize::xl, true,
                           [onResult](std::any result) {
                             // The pointer form of any_cast gives null when the result is empty or
                             // not a bool, so a dialog closed without a value reports false rather
                             // than throwing.
                             const bool* shared = std::any_cast<bool>(&result);
                             if (onResult) onResult(shared && *shared);
                           });
}

// A plain function that returns the completer's task. The callback keeps its own copy of the
// completer, because the local one is gone once this returns. True means a post or chat card was
// sent.
core::Task<bool> showForwardDialog(Gtk::Widget& context, core::Container& container,
                                   ForwardArgs args) {
  core::Completer<bool> done;
  auto result = done.task();
  pushForwardDialog(context, container, std::move(args),
                    [done](bool shared) { done.complete(shared); });
  return result;
}

std::shared_ptr<ui::DialogRoute> openForwardDialog(Gtk::Widget& context,
                                                   core::Container& container,
                                                   const std::string& chatId,
                                                   proto::ChatType chatType,
                                                   const std::string& msgId) {
  app::closeAllToasts();
  // No result callback is passed on this path; pushForwardDialog tests for an empty one before
  // calling it.
  ForwardArgs args;
  args.msgId = msgId;
  args.chatId = chatId;
  args.chatType = chatType;
  // onMessageForwardDone compares this code with those of the chosen targets to tell whether the
  // message went back into the chat it came from.
  args.chatTypeCode = forwardChatTypeCode(chatId, chatType);
  return pushForwardDialog(context, container, std::move(args));
}

namespace {

// The share card's "分享至栎桥": the dialog over the main window, with only the shared chat.
core::Task<bool> openShareForward(std::string chatId, ui::ShareChatType type) {
  app::Navigator* navigator = app::navigator();
  Gtk::Window* window = navigator ? navigator->window() : nullptr;
  // Without a main window there is nothing to attach the dialog to, and the caller gets the same
  // false as for a cancelled share.
  if (!window) co_return false;
  ForwardArgs args;
  args.chatId = std::move(chatId);
  // Cast by number, so the share card's chat types must keep the same values as the proto ones.
  args.chatType = static_cast<proto::ChatType>(static_cast<int>(type));
  auto shown = showForwardDialog(*window, app::appContainer(), std::move(args));
  co_return co_await std::move(shown);
}

}  // namespace

// Fills global slots, so it has to run before a page or row uses them. A second run just assigns
// the same handlers again.
void installForwardDialogs() {
  chatPageSlots().shareCard = [](core::Container&, const ChatRef& chat, Gtk::Window* parent) {
    if (!parent) return;
    // Anything that is not a bot is shared as a group.
    const ui::ShareChatType type =
        chat.chatType == proto::CT_BOT ? ui::ShareChatType::bot : ui::ShareChatType::group;
    ui::showShareCardDialog(*parent, {.name = chat.name,
                                      .chatId = chat.chatId,
                                      .avatarUrl = chat.avatarUrl,
                                      .chatType = type});
  };
  ui::ShareCardServices& share = ui::shareCardServices();
  share.toast = [](const std::string& text, std::chrono::milliseconds duration) {
    app::showToast(text, duration);
  };
  share.showLoading = [] { app::showLoading(); };
  share.dismissLoading = [] { app::closeLoading(); };
  share.removeAllToasts = [] { app::closeAllToasts(); };
  share.openForwardDialog = &openShareForward;
  rowSlots().openStickerMessage = [](Gtk::Widget& context, const std::string& imageUrl,
                                     const std::string& expressionId) {
    showStickerMessageDialog(context, imageUrl, expressionId);
  };
}

}  // namespace chat
