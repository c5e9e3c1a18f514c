/*
 * Shows a small sheet where the user picks a coin amount and sends it as a reward for a post or a
 * comment. The base sheet handles choice, sending and the answer; its two subclasses supply only
 * the amounts with their pictures and the request to send. The open functions push a sheet as a
 * dialog and give it a callback that pops that dialog. Sending runs as a detached coroutine that
 * can outlive the sheet, so the alive and busy flags are shared with it.
 */
#include "features/community/views/reward_sheet_dialog.h"

#include <gtkmm/label.h>

#include "app/toast/toast.h"
#include "features/community/api.h"
#include "features/community/community_answer.h"
#include "features/community/views/detail_parts.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/palette.h"

namespace community {

namespace {

constexpr int kRewardWidth = 395;
constexpr int kRewardHeight = 200;
constexpr int kRewardTopSpace = 38;
constexpr int kRewardRowWidth = 313;
constexpr int kRewardRowGap = 25;
constexpr int kRewardImageBox = 60;
// Two buttons and the gap take 106 + 69 + 106 = 281 pixels, which fits within the 313 of the
// option row.
constexpr int kRewardButtonWidth = 106;
constexpr int kRewardButtonHeight = 34;
constexpr int kRewardButtonGap = 69;
constexpr char kRewardChooseFirst[] = "请选择投币数量";
constexpr char kRewardDone[] = "投币成功";

// The palette argument is not needed, since most colours are named in the CSS itself; only the
// gradient takes literal colours from the primary swatch. The 17px radius is half the 34-pixel
// button height, which makes the ends fully round.
std::string rewardSheetCss(const ui::AppPalette&) {
  const ui::ColorSwatch& swatch = ui::primarySwatch();
  return ".reward-sheet { background-color: @surface; border-radius: 12px; }\n"
         ".reward-sheet-label { font-size: 14px; font-weight: 700; color: @textSecondary; }\n"
         "button.reward-sheet-option { background-image: none; background-color: transparent;"
         " border: none; box-shadow: none; padding: 0; }\n"
         "button.reward-sheet-close { font-size: 15px; color: @accent; border: 1px solid @accent;"
         " border-radius: 17px; background-image: none; background-color: transparent;"
         " box-shadow: none; }\n"
         "button.reward-sheet-close label { color: @accent; }\n"
         "button.reward-sheet-submit { font-size: 15px; border: none; border-radius: 17px;"
         " box-shadow: none; background-image: linear-gradient(to right, " +
         ui::cssColor(swatch[600]) + ", " + ui::cssColor(swatch[500]) +
         "); }\n"
         "button.reward-sheet-submit label { color: #FFFFFF; }\n";
}

}  // namespace

RewardSheet::RewardSheet(std::vector<RewardOption> options, Send send,
                         std::function<void(std::int64_t)> onRewarded, std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      options_(std::move(options)),
      send_(std::move(send)),
      onRewarded_(std::move(onRewarded)),
      closeSheet_(std::move(close)) {
  ui::ensureKitCss("community-reward-sheet", rewardSheetCss);
  get_style_context()->add_class("reward-sheet");
  set_size_request(kRewardWidth, kRewardHeight);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  content->set_margin_top(kRewardTopSpace);
  content->set_halign(Gtk::ALIGN_CENTER);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  // Equal cells: two options share the 313 pixels evenly, whatever the width of their labels.
  row->set_homogeneous(true);
  row->set_size_request(kRewardRowWidth, -1);
  row->set_margin_bottom(kRewardRowGap);
  for (const RewardOption& option : options_) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->get_style_context()->add_class("reward-sheet-option");
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_halign(Gtk::ALIGN_CENTER);
    const std::string label = std::to_string(option.amount) + "个金币";
    button->set_tooltip_text(label);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    // The cast drops the fraction: a scale of 0.56 gives 60 * 0.56 = 33.6, so 33 pixels. The box
    // below stays 60 square for every option, which keeps the labels level under pictures of
    // different size.
    auto* picture = assetPicture(option.image, static_cast<int>(kRewardImageBox * option.imageScale));
    picture->set_size_request(kRewardImageBox, kRewardImageBox);
    column->pack_start(*picture, Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Label>(label);
    text->get_style_context()->add_class("reward-sheet-label");
    text->set_margin_bottom(2);
    column->pack_start(*text, Gtk::PACK_SHRINK);
    button->add(*column);
    const std::int64_t amount = option.amount;
    button->signal_clicked().connect([this, amount] { choose(amount); });
    // Pushed in the order of options_, because restyle() pairs the two lists by index.
    optionButtons_.push_back(button);
    row->pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
  }
  content->pack_start(*row, Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kRewardButtonGap);
  buttons->set_halign(Gtk::ALIGN_CENTER);
  for (Gtk::Button* b : {&close_, &submit_}) {
    b->set_size_request(kRewardButtonWidth, kRewardButtonHeight);
    buttons->pack_start(*b, Gtk::PACK_SHRINK);
  }
  close_.get_style_context()->add_class("reward-sheet-close");
  submit_.get_style_context()->add_class("reward-sheet-submit");
  close_.signal_clicked().connect([this] {
    if (closeSheet_) closeSheet_();
  });
  submit_.signal_clicked().connect([this] { submit(); });
  content->pack_start(*buttons, Gtk::PACK_SHRINK);
  pack_start(*content, Gtk::PACK_SHRINK);
  // Needs the option buttons to exist; gives them their look before the first choice.
  restyle();
  show_all();
}

// Tells a request still under way that its `self` pointer is no longer valid.
RewardSheet::~RewardSheet() { *alive_ = false; }

void RewardSheet::choose(std::int64_t amount) {
  amount_ = amount;
  restyle();
}

// While amount_ is 0 no option matches, so all are dimmed; after a choice only the matching one is
// fully opaque.
void RewardSheet::restyle() {
  for (std::size_t i = 0; i < optionButtons_.size(); ++i) {
    const bool chosen = options_[i].amount == amount_;
    optionButtons_[i]->set_opacity(chosen ? 1.0 : kRewardDimmedOpacity);
  }
}

void RewardSheet::submit() {
  // Zero stands for no choice yet, so an option with amount 0 could never be sent.
  if (amount_ == 0) {
    app::showToast(kRewardChooseFirst);
    return;
  }
  // One request at a time: a second tap must not spend the coins twice.
  if (*busy_) return;
  *busy_ = true;
  // The lambda captures nothing on purpose: the coroutine's frame keeps its own copies of the
  // parameters, while captures would be lost with the lambda object when submit() returns. `self`
  // is a bare pointer and may be used only after the alive check.
  auto run = [](RewardSheet* self, std::shared_ptr<bool> alive, std::shared_ptr<bool> busy,
                Send send, std::int64_t amount) -> core::Task<void> {
    std::string body;
    // The flag is lowered on failure too, before the error travels on; otherwise the sheet would
    // ignore every later tap. It is shared, so this write is valid even if the sheet is gone.
    try {
      auto request = send(static_cast<double>(amount));
      body = co_await std::move(request);
    } catch (...) {
      *busy = false;
      throw;
    }
    *busy = false;
    // If the sheet was closed meanwhile, the answer is dropped: no toast and no callback.
    if (!*alive) co_return;
    CommunityAnswer answer = decodeCommunityAnswer(body);
    // A refusal leaves the sheet open with the choice kept, so the user can try again. An answer
    // without a message shows no toast.
    if (!answer.ok()) {
      if (!answer.msg.empty()) app::showToast(answer.msg);
      co_return;
    }
    app::showToast(kRewardDone);
    // The opener gets the amount first: closing destroys the sheet.
    auto rewarded = self->onRewarded_;
    // Both callbacks are copied to locals first, since either call may end with the sheet
    // destroyed and `self` invalid.
    auto close = self->closeSheet_;
    if (rewarded) rewarded(amount);
    if (close) close();
  };
  run(this, alive_, busy_, send_, amount_).detach();
}

// The ids arrive comment first, but rewardComment() takes the post first, so the sending lambda
// swaps them. Both are 64-bit integers, and the compiler would not notice a mix-up.
CommentRewardSheet::CommentRewardSheet(std::int64_t commentId, std::int64_t postId,
                                       std::string recvId,
                                       std::function<void(std::int64_t)> onRewarded,
                                       std::function<void()> close)
    : RewardSheet({{1, "images/dashboard/dashboard_coin.png", 0.56},
                   {2, "images/common/coin_2.png", 1.0}},
                  [commentId, postId, recvId](double amount) {
                    return rewardComment(postId, commentId, recvId, amount);
                  },
                  std::move(onRewarded), std::move(close)) {}

// Offers 2 or 5 coins, where the comment sheet offers 1 or 2; both pictures fill the whole box.
PostRewardSheet::PostRewardSheet(std::int64_t postId, std::string recvId,
                                 std::function<void(std::int64_t)> onRewarded,
                                 std::function<void()> close)
    : RewardSheet({{2, "images/common/coin_2.png", 1.0}, {5, "images/common/coin_5.png", 1.0}},
                  [postId, recvId](double amount) { return rewardPost(postId, recvId, amount); },
                  std::move(onRewarded), std::move(close)) {}

namespace {

// Passes `args` on to the sheet's constructor and adds the close callback as the last argument, so
// a Sheet type must take it there. The builder captures by reference and therefore has to run
// before pushDialog() returns.
template <class Sheet, class... Args>
std::shared_ptr<ui::DialogRoute> pushRewardSheet(Gtk::Widget& context, Args... args) {
  return ui::pushDialog(
      context,
      [&](ui::DialogRoute& route) -> Gtk::Widget* {
        // A weak pointer keeps the sheet from holding its own route alive; closing after the route
        // is gone does nothing.
        std::weak_ptr<ui::DialogRoute> weak = route.weak_from_this();
        return Gtk::make_managed<Sheet>(args..., [weak] {
          if (auto r = weak.lock()) r->pop();
        });
      },
      ui::ModalOptions{.barrierDismissible = true, .maxWidth = kRewardWidth});
}

}  // namespace

std::shared_ptr<ui::DialogRoute> openCommentRewardSheet(Gtk::Widget& context, std::int64_t postId,
                                                        std::int64_t commentId,
                                                        const std::string& recvId,
                                                        std::function<void(std::int64_t)> onRewarded) {
  // Callers give the post id first, the sheet's constructor wants the comment id first; the order
  // is turned round here.
  return pushRewardSheet<CommentRewardSheet>(context, commentId, postId, recvId,
                                             std::move(onRewarded));
}

std::shared_ptr<ui::DialogRoute> openPostRewardSheet(Gtk::Widget& context, std::int64_t postId,
                                                     const std::string& recvId,
                                                     std::function<void(std::int64_t)> onRewarded) {
  // onRewarded gets the amount sent, and only after the server has accepted it.
  return pushRewardSheet<PostRewardSheet>(context, postId, recvId, std::move(onRewarded));
}

}  // namespace community
