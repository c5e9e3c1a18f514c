#include "features/account/views/ban_appeal_page.h"

#include "app/root/navigator.h"
#include "app/toast/toast.h"
#include "features/account/views/login_css.h"
#include "features/account/views/login_parts.h"
#include "ui/dialogs/dialog_host.h"

namespace account {

namespace {

constexpr int kBodyPadding = 24;
constexpr int kCardGap = 12;
constexpr int kAppealButtonGap = 24;
constexpr int kTitleBarPadding = 12;
constexpr int kSheetGap = 16;
constexpr int kSheetButtonsGap = 20;
constexpr int kSheetButtonSpacing = 10;
constexpr int kSheetButtonHeight = 40;
constexpr int kReasonLines = 4;
constexpr int kReasonLineHeight = 22;
constexpr int kSheetMaxWidth = 560;
constexpr int kWrapWidth = 480;

Gtk::Label* wrapped(const std::string& text, const char* cssClass) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->get_style_context()->add_class(cssClass);
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->set_max_width_chars(kWrapWidth / 8);
  l->set_xalign(0);
  l->set_halign(Gtk::ALIGN_START);
  l->set_selectable(true);
  return l;
}

}  // namespace

BanAppealPage::BanAppealPage(BanNotice notice)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      notice_(std::move(notice)),
      model_(notice_.userId, BanAppealModel::Hooks{
                                 .toast = [](const std::string& text) { app::showToast(text); },
                                 .closeSheet = [this] { closeSheet(); },
                             }) {
  addLoginCss();
  get_style_context()->add_class("ban-page");

  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  bar->get_style_context()->add_class("ban-title-bar");
  auto* back = Gtk::make_managed<Gtk::Button>();
  back->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back->set_relief(Gtk::RELIEF_NONE);
  back->set_tooltip_text("返回");
  back->set_margin_start(kTitleBarPadding);
  back->signal_clicked().connect([] {
    // Later turn: popping destroys this page.
    Glib::signal_idle().connect_once([] {
      if (auto* nav = app::navigator()) nav->pop();
    });
  });
  auto* title = Gtk::make_managed<Gtk::Label>("账号封禁");
  title->get_style_context()->add_class("ban-title");
  bar->pack_start(*back, Gtk::PACK_SHRINK);
  bar->set_center_widget(*title);
  pack_start(*bar, Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  body->set_margin_start(kBodyPadding);
  body->set_margin_end(kBodyPadding);
  body->set_margin_top(kBodyPadding);
  body->set_margin_bottom(kBodyPadding);

  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kCardGap);
  card->get_style_context()->add_class("ban-card");
  auto* heading = Gtk::make_managed<Gtk::Label>("封禁说明");
  heading->get_style_context()->add_class("ban-heading");
  heading->set_halign(Gtk::ALIGN_START);
  card->pack_start(*heading, Gtk::PACK_SHRINK);
  card->pack_start(*wrapped(notice_.msg, "ban-msg"), Gtk::PACK_SHRINK);
  if (!notice_.banReason.empty()) {
    card->pack_start(*wrapped(notice_.banReason, "ban-reason"), Gtk::PACK_SHRINK);
  }
  body->pack_start(*card, Gtk::PACK_SHRINK);

  auto* appeal = Gtk::make_managed<Gtk::Button>("提交申诉");
  appeal->get_style_context()->add_class("ban-appeal-button");
  appeal->set_margin_top(kAppealButtonGap);
  appeal->signal_clicked().connect([this] { openAppealSheet(); });
  useHandCursor(*appeal);
  body->pack_start(*appeal, Gtk::PACK_SHRINK);

  scroller->add(*body);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

BanAppealPage::~BanAppealPage() {
  tasks_.cancelAll();
  if (sheet_) sheet_->pop();
}

void BanAppealPage::openAppealSheet() {
  if (sheet_ && sheet_->isOpen()) return;
  ui::ModalOptions options;
  options.fullWindow = true;
  sheet_ = ui::pushDialog(
      *this, [this](ui::DialogRoute& route) { return buildSheet(route); }, options);
}

void BanAppealPage::closeSheet() {
  if (sheet_) sheet_->pop();
}

Gtk::Widget* BanAppealPage::buildSheet(ui::DialogRoute& route) {
  // The whole window: a tap above the card dismisses it, the card sits at the bottom.
  auto* layer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* above = Gtk::make_managed<Gtk::EventBox>();
  above->set_visible_window(false);
  above->set_vexpand(true);
  above->signal_button_press_event().connect([&route](GdkEventButton*) {
    route.dismiss();
    return true;
  });
  layer->pack_start(*above, Gtk::PACK_EXPAND_WIDGET);

  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kSheetGap);
  card->get_style_context()->add_class("appeal-sheet");
  card->set_size_request(kSheetMaxWidth, -1);
  card->set_halign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<Gtk::Label>("提交申诉");
  title->get_style_context()->add_class("appeal-title");
  card->pack_start(*title, Gtk::PACK_SHRINK);

  auto* field = Gtk::make_managed<Gtk::TextView>();
  field->get_style_context()->add_class("appeal-field");
  field->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  field->set_accepts_tab(false);
  field->get_buffer()->set_text(model_.reason);
  if (auto accessible = field->get_accessible())
    accessible->set_name("请输入申诉原因（最多200字）");
  field->get_buffer()->signal_changed().connect(
      [this, field] { model_.reason = field->get_buffer()->get_text(); });
  auto* hint = Gtk::make_managed<Gtk::Label>("请输入申诉原因（最多200字）");
  hint->get_style_context()->add_class("ban-reason");
  hint->set_halign(Gtk::ALIGN_START);
  hint->set_margin_start(kTitleBarPadding);
  hint->set_margin_top(kTitleBarPadding / 2);
  hint->set_no_show_all(!model_.reason.empty());
  field->get_buffer()->signal_changed().connect(
      [hint, field] { hint->set_visible(field->get_buffer()->size() == 0); });
  auto* fieldScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  fieldScroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  fieldScroll->set_size_request(-1, kReasonLines * kReasonLineHeight);
  fieldScroll->add(*field);
  auto* fieldOverlay = Gtk::make_managed<Gtk::Overlay>();
  fieldOverlay->add(*fieldScroll);
  hint->set_valign(Gtk::ALIGN_START);
  fieldOverlay->add_overlay(*hint);
  fieldOverlay->set_overlay_pass_through(*hint, true);
  card->pack_start(*fieldOverlay, Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kSheetButtonSpacing);
  buttons->set_homogeneous(true);
  buttons->set_margin_top(kSheetButtonsGap - kSheetGap);
  auto* cancel = Gtk::make_managed<Gtk::Button>("取消");
  cancel->get_style_context()->add_class("appeal-cancel");
  cancel->set_size_request(-1, kSheetButtonHeight);
  cancel->signal_clicked().connect(ui::popWith(route));
  auto* submit = Gtk::make_managed<Gtk::Button>("提交");
  submit->get_style_context()->add_class("appeal-submit");
  submit->set_size_request(-1, kSheetButtonHeight);
  submit->signal_clicked().connect([this] { tasks_.spawn(model_.submitAppeal()); });
  buttons->pack_start(*cancel);
  buttons->pack_start(*submit);
  card->pack_start(*buttons, Gtk::PACK_SHRINK);
  layer->pack_start(*card, Gtk::PACK_SHRINK);
  layer->show_all();
  return layer;
}

}  // namespace account
