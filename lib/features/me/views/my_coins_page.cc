/*
 * Shows the coin balance, the coin tasks and recommended products, each fed by its own source.
 * CoinUserWatch drives showUser, which also decides whether the page is visible at all; the
 * coinTaskInfoProvider holder drives showTasks; a single request fills the product grid. Clicks on
 * a task pill go through runTask, which lets a row's action run once at a time. The raffle is the
 * one action that waits for a server answer, and a win closes the dialog before the chat is
 * opened. Widgets must exist before the sources are connected, as the callbacks write straight
 * into them.
 */
#include "features/me/views/my_coins_page.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/toast/toast.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/proto/user.pb.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/account/views/avatar_edit_dialog.h"
#include "features/account/views/nickname_edit_dialog.h"
#include "features/me/coin_amount.h"
#include "features/me/coin_mall_api.h"
#include "features/me/views/coin_mall_page.h"
#include "features/me/views/coin_records_page.h"
#include "features/me/views/coin_title_bar.h"
#include "features/me/views/coin_user_watch.h"
#include "features/me/views/invitation_centre_page.h"
#include "features/me/views/mall_css.h"
#include "ui/common/clip_frame.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"

namespace me {

namespace {

constexpr int kCoinsPillWidth = 84;
constexpr int kCoinsPillHeight = 26;
constexpr int kTaskPillWidth = 64;
constexpr int kTaskPillHeight = 24;
constexpr int kCoinsColumns = 2;
constexpr int kCoinsSpacing = 15;
constexpr int kCoinsPadding = 15;
constexpr int kCoinsScrollbarRoom = 12;
// What is left for one tile after the scrollbar, both side paddings and the gap between columns.
// At a dialog width of 600 that is (600 - 12 - 30 - 15) / 2 = 271, the integer division dropping
// the half pixel.
constexpr int kCoinsTileWidth = (kCoinDialogWidth - kCoinsScrollbarRoom - 2 * kCoinsPadding -
                                 (kCoinsColumns - 1) * kCoinsSpacing) /
                                kCoinsColumns;

// Must follow the order of kRows and actions in showTasks. The fourth row has no name here and
// takes the default branch in taskOpen.
enum CoinTaskIndex { kRaffleRow = 0, kNicknameRow = 1, kAvatarRow = 2 };

Gtk::Label* coinsLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

// Gives a plain function the task type that runTask expects. The row's running mark therefore
// lasts only until open returns. The function is taken by value so that it lives in the
// coroutine's own frame.
core::Task<void> openAndReturn(std::function<void()> open) {
  open();
  co_return;
}

}  // namespace

CoinTaskRow::CoinTaskRow(const std::string& title, const std::string& subtitle,
                         const std::vector<std::string>& tags, std::string openLabel,
                         std::string doneLabel, bool open, std::function<void()> onTap)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12),
      openLabel_(std::move(openLabel)),
      doneLabel_(std::move(doneLabel)),
      onTap_(std::move(onTap)) {
  ensureMallCss();
  get_style_context()->add_class("coins-task-row");
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  titleRow->pack_start(*coinsLabel(title, "coins-task-title"), Gtk::PACK_SHRINK);
  for (const std::string& tag : tags) {
    auto* chip = Gtk::make_managed<Gtk::Box>();
    chip->get_style_context()->add_class("coins-task-tag");
    chip->set_valign(Gtk::ALIGN_CENTER);
    chip->pack_start(*Gtk::make_managed<Gtk::Label>(tag), Gtk::PACK_SHRINK);
    titleRow->pack_start(*chip, Gtk::PACK_SHRINK);
  }
  texts->pack_start(*titleRow, Gtk::PACK_SHRINK);
  auto* sub = coinsLabel(subtitle, "coins-task-subtitle");
  sub->set_ellipsize(Pango::ELLIPSIZE_END);
  // Together with the ellipsis this makes the label ask for almost no width and then fill what the
  // column gives it. Otherwise a long subtitle would widen the page, as the scroller cannot scroll
  // sideways.
  sub->set_max_width_chars(1);
  texts->pack_start(*sub, Gtk::PACK_SHRINK);
  pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);

  pill_ = Gtk::make_managed<Gtk::Button>();
  pill_->get_style_context()->add_class("coins-task-action");
  pill_->set_size_request(kTaskPillWidth, kTaskPillHeight);
  pill_->set_valign(Gtk::ALIGN_CENTER);
  // The state is read at click time, so setOpen can change the row without touching this
  // connection.
  pill_->signal_clicked().connect([this] {
    if (open_ && onTap_) onTap_();
  });
  pack_end(*pill_, Gtk::PACK_SHRINK);
  setOpen(open);
}

// Needs pill_, so the constructor calls it last. Calling it again with the same value is harmless:
// adding a class already there or removing an absent one does nothing.
void CoinTaskRow::setOpen(bool open) {
  open_ = open;
  // A row without a done label is never done.
  pill_->set_label(open || doneLabel_.empty() ? openLabel_ : doneLabel_);
  if (open) {
    pill_->get_style_context()->remove_class("done");
  } else {
    pill_->get_style_context()->add_class("done");
  }
}

CoinTaskRow* buildCoinTaskRow(const std::string& title, const std::string& subtitle,
                              const std::vector<std::string>& tags, const std::string& openLabel,
                              const std::string& doneLabel, bool open,
                              std::function<void()> onTap) {
  return Gtk::make_managed<CoinTaskRow>(title, subtitle, tags, openLabel, doneLabel, open,
                                        std::move(onTap));
}

MyCoinsPage::MyCoinsPage(core::Container& container, std::weak_ptr<ui::DialogRoute> route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), route_(std::move(route)) {
  ensureMallCss();
  set_size_request(kCoinDialogWidth, kCoinDialogHeight);
  auto* clip =
      Gtk::make_managed<ui::ClipFrame>(-1, -1, ui::ClipFrame::Shape::rounded, kCoinDialogRadius);
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content_->get_style_context()->add_class("mall-page");
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kCoinsSpacing);
  body->get_style_context()->add_class("coins-body");

  // The balance card.
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  card->get_style_context()->add_class("coins-balance-card");
  auto* left = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  left->pack_start(*coinsLabel("我的金币", "coins-balance-label"), Gtk::PACK_SHRINK);
  auto* amount = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  // This first text is not seen, because content_ stays hidden until showUser has put in the real
  // amount.
  balance_ = coinsLabel("0.0", "coins-balance");
  amount->pack_start(*balance_, Gtk::PACK_SHRINK);
  auto* chevron = Gtk::make_managed<Gtk::Label>("›");
  chevron->get_style_context()->add_class("coins-balance");
  amount->pack_start(*chevron, Gtk::PACK_SHRINK);
  balanceArea_ = Gtk::make_managed<ui::TapArea>([this] { showCoinRecordsDialog(*this, 0); },
                                                "金币余额");
  balanceArea_->add(*amount);
  balanceArea_->set_halign(Gtk::ALIGN_START);
  left->pack_start(*balanceArea_, Gtk::PACK_SHRINK);
  card->pack_start(*left, Gtk::PACK_EXPAND_WIDGET);
  mall_ = Gtk::make_managed<Gtk::Button>("金币商城");
  mall_->get_style_context()->add_class("coins-pill");
  mall_->set_size_request(kCoinsPillWidth, kCoinsPillHeight);
  mall_->set_valign(Gtk::ALIGN_CENTER);
  mall_->signal_clicked().connect([this] { showCoinMall(*this, container_); });
  card->pack_end(*mall_, Gtk::PACK_SHRINK);
  body->pack_start(*card, Gtk::PACK_SHRINK);

  taskCard_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  taskCard_->get_style_context()->add_class("coins-task-card");
  body->pack_start(*taskCard_, Gtk::PACK_SHRINK);

  recommended_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kCoinsSpacing);
  recommended_->pack_start(*mallSectionTitle("推荐兑换"), Gtk::PACK_SHRINK);
  grid_ = Gtk::make_managed<ProductGrid>(container_, kCoinsColumns, kCoinsSpacing,
                                         kCoinsTileWidth);
  recommended_->pack_start(*grid_, Gtk::PACK_SHRINK);
  body->pack_start(*recommended_, Gtk::PACK_SHRINK);

  scroller->add(*body);
  content_->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  clip->add(*content_);
  pack_start(*clip, Gtk::PACK_EXPAND_WIDGET);
  // The order counts. show_all first marks every child visible, then the two boxes are hidden
  // again, and set_no_show_all keeps a later show_all on a parent from revealing them. Setting
  // that flag first would leave their children hidden even after the box itself is shown.
  show_all();
  recommended_->hide();
  recommended_->set_no_show_all(true);
  content_->hide();
  content_->set_no_show_all(true);

  // The task information is fetched anew at each opening; a refusal toasts once per answer.
  auto holder = container_.get(coinTaskInfoProvider);
  // Connected before the refresh below, so its answer reaches this listener. showTasks has to run
  // first, because it fills counts_, from which the refusal is read. An error counts as having no
  // information.
  tasksSubscription_ = holder->listen([this](const core::AsyncValue<nlohmann::json>& value) {
    showTasks(value.phase == core::AsyncPhase::error ? std::nullopt : value.value);
    if (value.phase == core::AsyncPhase::value && counts_.refusal) {
      app::showToast(*counts_.refusal);
    }
  });
  // Builds the rows at once from whatever the holder already has. A refusal in that older state is
  // not toasted here.
  showTasks(holder->state().phase == core::AsyncPhase::error ? std::nullopt
                                                             : holder->state().value);
  holder->refresh().detach();

  // Created after the widgets, since showUser uses content_ and balance_.
  user_ = std::make_unique<CoinUserWatch>(container_,
                                          [this](const proto::User* user) { showUser(user); });
  tasks_.spawn(loadCoinShopRecommendations());
}

// Defined here because the header only forward-declares CoinUserWatch, and unique_ptr needs the
// complete type to delete it.
MyCoinsPage::~MyCoinsPage() = default;

// Without a user the whole page is hidden and the old balance text stays in the hidden label until
// the next user replaces it.
void MyCoinsPage::showUser(const proto::User* user) {
  if (!user) {
    content_->hide();
    return;
  }
  balance_->set_text(formatCoinAmount(user->goldcoinamount()));
  content_->show();
}

// The first call builds the rows and later calls only reset their pills. A non-null rows_[0]
// stands for all of them, as they are created together in one loop.
void MyCoinsPage::showTasks(const std::optional<nlohmann::json>& info) {
  counts_ = coinTaskCounts(info);
  if (rows_[0]) {
    for (int i = 0; i < kCoinTaskRows; ++i) rows_[i]->setOpen(taskOpen(i));
    return;
  }
  struct RowText {
    const char* title;
    const char* subtitle;
    const char* tag;
    const char* openLabel;
    const char* doneLabel;
  };
  static const RowText kRows[kCoinTaskRows] = {
      {"每日抽奖", "每日参与抽奖领取金币", "金币 0/2/4/8", "去参加", "已完成"},
      {"修改昵称", "首次修改昵称获得5个金币，快来参与吧", "金币 +5", "去修改", "已完成"},
      {"修改头像", "首次修改头像获得5个金币，快来参与吧", "金币 +5", "去修改", "已完成"},
      {"栎桥中心🔥", "加速让更多的人知道、了解栎桥APP，助力栎桥破圈火起来", "金币 5xN", "查看", ""},
  };
  const std::array<std::function<core::Task<void>()>, kCoinTaskRows> actions = {
      [this] { return raffle(); },
      [this] { return openAndReturn([this] { account::openNicknameEditDialog(*this); }); },
      [this] { return openAndReturn([this] { account::openAvatarEditDialog(*this); }); },
      [this] { return openAndReturn([this] { showInvitationCentre(*this, container_); }); },
  };
  for (int i = 0; i < kCoinTaskRows; ++i) {
    const RowText& text = kRows[i];
    // The action is copied into the closure because the actions array is gone when this method
    // returns, while the row keeps its callback. Each click calls it anew and gets a fresh task.
    rows_[i] = buildCoinTaskRow(text.title, text.subtitle, {text.tag}, text.openLabel,
                                text.doneLabel, taskOpen(i),
                                [this, i, action = actions[i]] { runTask(i, action); });
    taskCard_->pack_start(*rows_[i], Gtk::PACK_SHRINK);
  }
  taskCard_->show_all();
}

// A counted task is open only while its count is 0: a raffleTimes of 1 turns the first pill to its
// done label. The last row has no count and stays open.
bool MyCoinsPage::taskOpen(int index) const {
  switch (index) {
    case kRaffleRow:
      return counts_.raffleTimes == 0;
    case kNicknameRow:
      return counts_.nicknameEditNumber == 0;
    case kAvatarRow:
      return counts_.avatarEditNumber == 0;
    default:
      return true;
  }
}

// The guard is kept per row, so a second click on a busy row is dropped while other rows can still
// start.
void MyCoinsPage::runTask(int index, std::function<core::Task<void>()> action) {
  if (running_[index]) return;
  // Held until the action has finished (for the raffle: until its answer).
  running_[index] = true;
  // The lambda captures nothing and gets its data as parameters, which are copied into the
  // coroutine frame. Captures would live in the lambda object, a temporary that is gone after this
  // statement, while the coroutine may still be suspended.
  tasks_.spawn([](MyCoinsPage* page, int row,
                  std::function<core::Task<void>()> run) -> core::Task<void> {
    // Catching here lets the line after the block clear the mark, so a failed action can be tried
    // again.
    try {
      auto task = run();
      co_await std::move(task);
    } catch (const std::exception& e) {
      core::appLog(e.what());
    }
    page->running_[row] = false;
  }(this, index, std::move(action)));
}

// Ends in one of three ways: a failed request is only logged, an answer with another code is
// toasted and leaves the page open, and code 1 closes the page and opens the chat.
core::Task<void> MyCoinsPage::raffle() {
  std::string body;
  try {
    auto request = drawRaffle();
    body = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(e.what());
    co_return;
  }
  const nlohmann::json answer = core::parseJson(body);
  // The order of the checks is needed, because operator[] on a const object must not be given a
  // missing key. The code has to be an integer: {"code": "1"} counts as a refusal.
  const bool ok = answer.is_object() && answer.contains("code") &&
                  answer["code"].is_number_integer() && answer["code"].get<std::int64_t>() == 1;
  if (!ok) {
    const bool hasMsg = answer.is_object() && answer.contains("msg") && answer["msg"].is_string();
    app::showToast(hasMsg ? answer["msg"].get<std::string>() : std::string());
    co_return;
  }
  // Taken before closeSelf, since popping the dialog may destroy this page. The steps after it use
  // no member.
  core::Container& container = container_;
  // If the user closed the dialog during the wait, neither the refresh nor the chat follows.
  if (!closeSelf()) co_return;
  // The raffle is used up now: the next reader sees it done.
  container.get(coinTaskInfoProvider)->refresh().detach();
  // The slot may be unset; then the dialog closes and no chat opens.
  if (auto& open = coinTaskSlots().openChatById) {
    open(container, core::settings().raffleChatId).detach();
  }
}

// Pops from the end of the list down to this route: with dialogs A, this page, B and C open, C
// goes first, then B, then this page, and A stays. The list is a local copy, so popping does not
// disturb the loop. Returns false, having closed nothing, when the route is gone or no longer
// open.
bool MyCoinsPage::closeSelf() {
  auto route = route_.lock();
  if (!route || !route->isOpen()) return false;
  const auto open = ui::openDialogs(*this);
  for (auto it = open.rbegin(); it != open.rend() && *it != route; ++it) (*it)->pop();
  route->pop();
  return true;
}

// The section was hidden by the constructor and appears only here, for a list with at least one
// product. No answer leaves it hidden.
core::Task<void> MyCoinsPage::loadCoinShopRecommendations() {
  auto request = fetchRecommendedProducts();
  std::optional<std::vector<CoinProduct>> products = co_await std::move(request);
  if (!products) co_return;
  products_ = std::move(*products);
  grid_->setProducts(products_);
  recommended_->set_visible(!products_.empty());
}

// get_visible reads the widget's own flag, so this holds even when no window is on screen.
bool MyCoinsPage::showsContent() const { return content_->get_visible(); }
std::string MyCoinsPage::balanceText() const { return balance_->get_text(); }
bool MyCoinsPage::showsRecommendations() const { return recommended_->get_visible(); }

std::shared_ptr<ui::DialogRoute> showMyCoins(Gtk::Widget& context, core::Container& container) {
  return ui::pushDialog(
      context,
      [&container](ui::DialogRoute& route) -> Gtk::Widget* {
        // The weak pointer keeps the page from holding its own route alive.
        return Gtk::make_managed<MyCoinsPage>(container, route.weak_from_this());
      },
      {.barrierDismissible = true, .maxWidth = kCoinDialogWidth, .maxHeight = kCoinDialogHeight});
}

}  // namespace me
