/*
 * Runs a dialog page that lists a bot's records and lets them be added, edited, deleted and
 * dragged into a new order. records_ is the shared state: Model reads it live for the list widget,
 * so code that changes it must reset the list afterwards. loadRecords() fetches the records and
 * showBody() picks the spinner, the empty note or the list. Deleting and saving reload from the
 * server, while reordering changes the records first and reloads if the server refuses. Requests
 * outlive clicks, so the coroutines look at alive_ or isShown() before they go on with a page that
 * may have closed.
 */
#include "features/bots/views/console_list_page.h"

#include <atkmm/object.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "app/toast/toast.h"
#include "features/bots/bot_record.h"
#include "features/bots/views/bots_css.h"
#include "features/bots/views/console_lists_css.h"
#include "features/bots/views/console_parts.h"
#include "ui/common/discard.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/lists/reorderable_list.h"

namespace bots {

namespace {

constexpr int kListEmptyIconSize = 64;
constexpr int kListSpinnerSize = 32;
constexpr int kListRowEstimate = 84;
// These names tie the stack's children, added in the constructor, to the choice made in
// showBody(); both sides must use the same constant.
constexpr char kListLoadingBody[] = "loading";
constexpr char kListEmptyBody[] = "empty";
constexpr char kListRowsBody[] = "list";
constexpr char kListHandleIcon[] = "list-drag-handle-symbolic";
constexpr char kListDeleteIcon[] = "user-trash-symbolic";

Gtk::Widget* listEmptyView(const ConsoleListPage::Texts& texts) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(texts.emptyIcon, Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(kListEmptyIconSize);
  icon->get_style_context()->add_class("bots-empty-icon");
  box->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>(texts.emptyTitle);
  title->get_style_context()->add_class("bots-empty-title");
  box->pack_start(*title, Gtk::PACK_SHRINK);
  auto* hint = Gtk::make_managed<Gtk::Label>(texts.emptyHint);
  hint->get_style_context()->add_class("bots-empty-hint");
  box->pack_start(*hint, Gtk::PACK_SHRINK);
  return box;
}

// Looks through the direct children of the box inside the button. Null if the button holds
// something other than a box, or a box without a label.
Gtk::Label* labelOf(Gtk::Button& button) {
  auto* box = dynamic_cast<Gtk::Box*>(button.get_child());
  if (!box) return nullptr;
  for (Gtk::Widget* child : box->get_children()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) return label;
  }
  return nullptr;
}

}  // namespace

// Adapter between the page's records and the list widget. It keeps no copy of the records, just
// two maps keyed by row widget: the parts of a card, and the index the card shows at present.
class ConsoleListPage::Model : public ui::ReorderableListModel {
 public:
  // One card: [handle] [lines] [trailing]; the lines and the trailing part are rebuilt at
  // every bind.
  struct ListCard {
    // Hidden outside edit mode, so cards can be dragged in edit mode alone.
    Gtk::EventBox* handle = nullptr;
    Gtk::Box* lines = nullptr;
    Gtk::Box* trailing = nullptr;
  };

  explicit Model(ConsoleListPage& page) : page_(page) {}

  int rowCount() const override { return static_cast<int>(page_.records_.size()); }

  // The record's id identifies the row, whatever its position. The index is not checked here, so
  // it must lie below rowCount().
  std::string rowKey(int index) const override {
    return recordText(page_.records_[static_cast<std::size_t>(index)], "id");
  }

  // Builds an empty shell and ignores the index; bindRow() fills it in, so the same card can show
  // different records over time.
  Gtk::Widget* createRow(int) override {
    auto* card = Gtk::make_managed<Gtk::EventBox>();
    card->get_style_context()->add_class("bots-list-card");
    card->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    row->get_style_context()->add_class("bots-list-card-row");
    ListCard parts;
    parts.handle = Gtk::make_managed<Gtk::EventBox>();
    parts.handle->get_style_context()->add_class("bots-list-handle");
    // Marks the handle as a part with its own tap, so that onCardTap() does not open the editor
    // when the handle is released.
    parts.handle->get_style_context()->add_class(kOwnTapClass);
    parts.handle->set_tooltip_text("拖动排序");
    auto* grip = Gtk::make_managed<Gtk::Image>();
    grip->set_from_icon_name(kListHandleIcon, Gtk::ICON_SIZE_BUTTON);
    parts.handle->add(*grip);
    parts.handle->set_valign(Gtk::ALIGN_CENTER);
    parts.lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    parts.trailing = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    parts.trailing->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*parts.handle, Gtk::PACK_SHRINK);
    row->pack_start(*parts.lines, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(*parts.trailing, Gtk::PACK_SHRINK);
    card->add(*row);
    ConsoleListPage* page = &page_;
    // The final false connects the handler ahead of the default one, and returning false lets the
    // event travel on after the tap has been looked at.
    card->signal_button_release_event().connect(
        [page, card](GdkEventButton* event) {
          page->onCardTap(*card, event);
          return false;
        },
        false);
    // The keyboard opens a card's editor too: Enter or Space on the focused card.
    card->set_can_focus(true);
    card->add_events(Gdk::KEY_PRESS_MASK);
    card->signal_key_press_event().connect([page, card](GdkEventKey* event) {
      if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter &&
          event->keyval != GDK_KEY_space) {
        return false;
      }
      page->openCardEditor(*card);
      return true;
    });
    card->show_all();
    // Kept for the later calls: bindRow() and dragHandle() look the card up with at(), which
    // throws for a widget that was not created here.
    cards_[card] = parts;
    return card;
  }

  void bindRow(Gtk::Widget& row, int index) override {
    ListCard& parts = cards_.at(&row);
    const nlohmann::json& record = page_.records_[static_cast<std::size_t>(index)];
    // The tap and key handlers know just their card, so this entry is how openCardEditor() finds
    // the record behind it.
    bound_[&row] = index;
    ui::discardChildren(*parts.lines);
    ui::discardChildren(*parts.trailing);
    parts.lines->pack_start(*page_.cardLines(record), Gtk::PACK_EXPAND_WIDGET);
    if (auto accessible = row.get_accessible()) accessible->set_name(recordText(record, "name"));
    // The two modes differ in this bind alone: edit mode shows the handle, the extra buttons and
    // the delete button, normal mode an arrow. setEditMode() therefore has to reset the list.
    parts.handle->set_visible(page_.editMode_);
    if (page_.editMode_) {
      page_.addEditButtons(*parts.trailing, index);
      auto* remove = Gtk::make_managed<Gtk::Button>();
      remove->get_style_context()->add_class("bots-list-delete");
      auto* icon = Gtk::make_managed<Gtk::Image>();
      icon->set_from_icon_name(kListDeleteIcon, Gtk::ICON_SIZE_BUTTON);
      remove->add(*icon);
      remove->set_relief(Gtk::RELIEF_NONE);
      remove->set_tooltip_text("删除");
      if (auto accessible = remove->get_accessible()) accessible->set_name("删除");
      remove->set_valign(Gtk::ALIGN_CENTER);
      ConsoleListPage* page = &page_;
      // The index is fixed at bind time, so the button is right only until the order or number of
      // records changes; the reset after each such change binds it anew.
      remove->signal_clicked().connect([page, index] { page->confirmDelete(index); });
      parts.trailing->pack_start(*remove, Gtk::PACK_SHRINK);
    } else {
      parts.trailing->pack_start(*rightArrow(), Gtk::PACK_SHRINK);
    }
    // Just the two rebuilt parts are shown. A show_all() on the whole row would also reveal the
    // handle that was hidden above.
    parts.lines->show_all();
    parts.trailing->show_all();
  }

  void unbindRow(Gtk::Widget& row) override { bound_.erase(&row); }

  Gtk::Widget* dragHandle(Gtk::Widget& row) override { return cards_.at(&row).handle; }

  // Gives -1 for a card that is not bound at the moment, which openCardEditor() treats as nothing
  // to open.
  int indexOfCard(Gtk::Widget& card) const {
    auto it = bound_.find(&card);
    return it == bound_.end() ? -1 : it->second;
  }

 private:
  ConsoleListPage& page_;
  std::map<Gtk::Widget*, ListCard> cards_;
  std::map<Gtk::Widget*, int> bound_;
};

// The model is made in the initialiser list because the list widget below needs it; it stores a
// reference to the page and reads nothing from it yet. No records are requested here: that is left
// to start().
ConsoleListPage::ConsoleListPage(ui::DialogRoute& route, std::string botId, Texts texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      route_(route.weak_from_this()),
      botId_(std::move(botId)),
      texts_(std::move(texts)),
      model_(std::make_unique<Model>(*this)) {
  addBotsCss();
  addConsoleListsCss();
  get_style_context()->add_class("bots-dialog");
  set_size_request(-1, kConsoleListHeight);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  modeButton_ = headerTextButton("操作", nullptr);
  modeButton_->signal_clicked().connect([this] { setEditMode(!editMode_); });
  auto* add = headerTextButton("添加", "list-add-symbolic");
  add->signal_clicked().connect([this] { openEditor(std::nullopt); });
  actions->pack_start(*modeButton_, Gtk::PACK_SHRINK);
  actions->pack_start(*add, Gtk::PACK_SHRINK);
  pack_start(*consoleHeader(texts_.title, actions, ui::popWith(route)), Gtk::PACK_SHRINK);

  stack_ = Gtk::make_managed<Gtk::Stack>();
  stack_->get_style_context()->add_class("bots-console-body");
  stack_->set_vexpand(true);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(kListSpinnerSize, kListSpinnerSize);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  stack_->add(*spinner, kListLoadingBody);
  stack_->add(*listEmptyView(texts_), kListEmptyBody);
  ui::LazyList::Options options;
  options.estimatedRowHeight = kListRowEstimate;
  list_ = Gtk::make_managed<ui::ReorderableList>(*model_, options);
  list_->onReorder = [this](int from, int to) { reorder(from, to); };
  stack_->add(*list_, kListRowsBody);
  pack_start(*stack_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  showBody();
}

// Defined here, where Model is a complete type, as the unique_ptr needs that to delete it.
ConsoleListPage::~ConsoleListPage() = default;

// loadRecords() returns at once without an open route, so the dialog must be open by the time the
// load runs.
void ConsoleListPage::start() { tasks_.spawn(loadRecords()); }

bool ConsoleListPage::isShown() const {
  auto route = route_.lock();
  return route && route->isOpen();
}

// Loading comes before the other two, so a reload shows the spinner even while older records are
// still held.
ConsoleListPage::Body ConsoleListPage::body() const {
  if (loading_) return Body::loading;
  return records_.empty() ? Body::empty : Body::list;
}

Gtk::Widget* ConsoleListPage::rowWidget(int index) const { return list_->list().rowWidget(index); }

void ConsoleListPage::setEditMode(bool on) {
  editMode_ = on;
  if (Gtk::Label* label = labelOf(*modeButton_)) label->set_text(on ? "完成" : "操作");
  list_->list().reset();
}

void ConsoleListPage::showBody() {
  switch (body()) {
    case Body::loading:
      stack_->set_visible_child(kListLoadingBody);
      break;
    case Body::empty:
      stack_->set_visible_child(kListEmptyBody);
      break;
    case Body::list:
      stack_->set_visible_child(kListRowsBody);
      break;
  }
}

// Shows the spinner, waits for the answer and swaps the records in. If the answer is not a
// success, the earlier records stay and come back into view, with no toast from here.
core::Task<void> ConsoleListPage::loadRecords() {
  if (!isShown()) co_return;
  std::weak_ptr<bool> alive = alive_;
  loading_ = true;
  showBody();
  auto request = fetchList();
  const std::string answer = co_await std::move(request);
  // The page may have been destroyed during the wait. The local weak token is tested first,
  // because isShown() reads a member and must not run on a page that is gone.
  if (alive.expired() || !isShown()) co_return;
  if (auto list = consoleListOf(answer)) {
    records_ = std::move(*list);
    list_->list().reset();
  }
  loading_ = false;
  showBody();
}

void ConsoleListPage::onCardTap(Gtk::Widget& card, GdkEventButton* event) {
  if (!event || event->button != 1) return;
  // A tap on a button, the handle or another part with a tap of its own is not the card's.
  GtkWidget* target = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event));
  // Climbs from the widget that got the event up to the card; a button or a marked part on the way
  // means that the tap belongs to it.
  for (GtkWidget* w = target; w && w != card.gobj(); w = gtk_widget_get_parent(w)) {
    if (GTK_IS_BUTTON(w) || gtk_style_context_has_class(gtk_widget_get_style_context(w),
                                                        kOwnTapClass)) {
      return;
    }
  }
  // A press that was dragged off the card before its release is no tap.
  int x = 0, y = 0;
  // The position is converted to the card's own coordinates. On a card 300 wide, x from 0 to 299
  // counts as inside and 300 does not.
  if (!target || !gtk_widget_translate_coordinates(target, card.gobj(), static_cast<int>(event->x),
                                                   static_cast<int>(event->y), &x, &y) ||
      x < 0 || y < 0 || x >= card.get_allocated_width() || y >= card.get_allocated_height()) {
    return;
  }
  openCardEditor(card);
}

void ConsoleListPage::openCardEditor(Gtk::Widget& card) {
  const int index = model_->indexOfCard(card);
  // Covers both an unbound card, whose index is -1, and an index that lies past a list that has
  // become shorter.
  if (index < 0 || index >= static_cast<int>(records_.size())) return;
  openEditor(records_[static_cast<std::size_t>(index)]);
}

// Takes the record out and puts it back so that it ends up at place to. With A, B, C, D, a move
// from 0 to 2 leaves B, C, D after the erase and gives B, C, A, D.
void ConsoleListPage::reorder(int from, int to) {
  if (!isShown()) return;
  const int count = static_cast<int>(records_.size());
  if (from < 0 || from >= count) return;
  // A target past the end becomes the last place: with four records, 9 turns into 3. After the
  // erase that equals the size of the list, which is still a valid place to insert.
  to = std::clamp(to, 0, count - 1);
  if (from == to) return;
  nlohmann::json moved = std::move(records_[static_cast<std::size_t>(from)]);
  records_.erase(records_.begin() + from);
  records_.insert(records_.begin() + to, std::move(moved));
  // The cards' buttons carry indices: every card binds again.
  list_->list().reset();
  // The new order is already on screen when the request starts; the entries are computed now and
  // passed by value, so later changes do not affect them.
  tasks_.spawn(sendOrder(sortEntriesOf(records_)));
}

core::Task<void> ConsoleListPage::sendOrder(std::vector<SortEntry> entries) {
  std::string answer;
  {
    app::LoadingScope loading;
    auto request = sendSort(std::move(entries));
    answer = co_await std::move(request);
  }
  if (successfulAnswer(answer)) co_return;
  app::showToast(answerMessage(answer, kSortFailed));
  // The server did not take the order, so the list is fetched again to replace the local one; on
  // success no reload is needed.
  auto reload = loadRecords();
  co_await std::move(reload);
}

void ConsoleListPage::confirmDelete(int index) {
  // deleteRecord() indexes records_ without a check of its own and relies on this one.
  if (index < 0 || index >= static_cast<int>(records_.size())) return;
  tasks_.spawn(deleteRecord(index));
}

core::Task<void> ConsoleListPage::deleteRecord(int index) {
  // A copy, because the question and the request both wait, and the records may be replaced or
  // moved meanwhile. From here on the index is not used again, so the record that was asked about
  // is the one deleted.
  const nlohmann::json record = records_[static_cast<std::size_t>(index)];
  ui::ConfirmDialogOptions options;
  options.danger = true;
  options.message = deleteQuestion(record);
  auto asking = ui::showConfirmDialog(*this, kListDeleteIcon, deleteTitle(), "确认", options);
  const std::optional<bool> confirmed = co_await std::move(asking);
  // An empty optional, meaning no answer, and false both differ from true, so either one stops the
  // deletion.
  if (confirmed != true || !isShown()) co_return;
  std::string answer;
  {
    app::LoadingScope loading;
    auto request = sendDelete(record);
    answer = co_await std::move(request);
  }
  // After a refusal the records are untouched and the card stays; a success drops nothing locally
  // but reloads the list.
  if (!successfulAnswer(answer)) {
    app::showToast(answerMessage(answer, kDeleteFailed));
    co_return;
  }
  app::showToast(kDeleteDone);
  auto reload = loadRecords();
  co_await std::move(reload);
}

// Opens an editor over the page and gives it a callback for a finished save. The callback closes
// the editor first and then reloads the list. It holds the route weakly and tests the alive token
// before using the page, so it copes with either of them being gone.
void ConsoleListPage::showEditor(EditorBuilder build) {
  std::weak_ptr<bool> alive = alive_;
  ConsoleListPage* self = this;
  ui::pushDialog(
      *this,
      [build = std::move(build), alive, self](ui::DialogRoute& route) -> Gtk::Widget* {
        std::weak_ptr<ui::DialogRoute> editor = route.weak_from_this();
        auto onSaved = [editor, alive, self] {
          if (auto open = editor.lock()) open->pop();
          if (!alive.expired()) self->tasks_.spawn(self->loadRecords());
        };
        return build(route, onSaved);
      },
      {.barrierDismissible = true, .maxWidth = kConsoleEditorWidth});
}

// Tells failure from emptiness: nullopt means that the answer was no success, while a successful
// one without data or list gives an empty vector. Entries that are not objects are dropped, so a
// list of {"id":1} and 5 yields one record.
std::optional<std::vector<nlohmann::json>> consoleListOf(const std::string& body) {
  auto answer = successfulAnswer(body);
  if (!answer) return std::nullopt;
  std::vector<nlohmann::json> records;
  auto data = answer->find("data");
  if (data == answer->end() || !data->is_object()) return records;
  auto list = data->find("list");
  if (list == data->end() || !list->is_array()) return records;
  for (const nlohmann::json& entry : *list) {
    if (entry.is_object()) records.push_back(entry);
  }
  return records;
}

std::int64_t recordIntOr(const nlohmann::json& record, const char* key, std::int64_t fallback) {
  const std::string text = recordText(record, key);
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  // The whole text must be a number: "12" gives 12, while "12a", " 12", "+5", an empty text or a
  // value too large for 64 bits gives the fallback.
  if (text.empty() || error != std::errc() || at != end) return fallback;
  return value;
}

// Places count from 1 in list order: ids 7, 3, 9 become (7, 1), (3, 2), (9, 3). An id that is not
// a whole number is sent as 0.
std::vector<SortEntry> sortEntriesOf(const std::vector<nlohmann::json>& records) {
  std::vector<SortEntry> entries;
  std::int64_t place = 1;
  for (const nlohmann::json& record : records) {
    entries.push_back({recordIntOr(record, "id", 0), place++});
  }
  return entries;
}

}  // namespace bots
