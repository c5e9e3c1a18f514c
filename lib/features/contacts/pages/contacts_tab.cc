/*
 * Lays out the contacts tab as a search field and list on the left and a detail pane on the right.
 * Typing filters the list; a published selection reaches the tab through three subscriptions, and
 * each notification rebuilds the detail pane from the holders. The divider is kept within a share
 * of the tab's width on each allocation.
 */
#include "features/contacts/pages/contacts_tab.h"

#include <gtkmm/window.h>

#include <algorithm>

#include "core/state/container.h"
#include "features/contacts/pages/contact_detail.h"
#include "features/contacts/pages/contacts_page.h"
#include "features/contacts/pages/contacts_pages_css.h"
#include "features/contacts/pages/contacts_selection.h"
#include "ui/common/discard.h"

namespace contacts {

namespace {

// Shares of the tab's width: at 1000 px the list starts at 300 and may range from 250 to 500.
constexpr double kListShareInitial = 0.30;
constexpr double kListShareMin = 0.25;
constexpr double kListShareMax = 0.50;

// Compares what identifies a row, not the whole map, so a row whose other fields changed still
// counts as the same one and keeps its instructions.
bool sameContactSelection(const nlohmann::json& a, const nlohmann::json& b) {
  return rawText(a, "type") == rawText(b, "type") && rawText(a, "id") == rawText(b, "id") &&
         rawText(a, "chatId") == rawText(b, "chatId") &&
         rawInt(a, "requestId") == rawInt(b, "requestId");
}

}  // namespace

ContactsTab::ContactsTab(core::Container& container)
    : Gtk::Paned(Gtk::ORIENTATION_HORIZONTAL), container_(container) {
  addContactsPagesCss();
  get_style_context()->add_class("contacts-tab");
  listPane_.get_style_context()->add_class("contacts-list-pane");
  search_.set_placeholder_text("搜索");
  search_.set_icon_from_icon_name("edit-find-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  search_.get_style_context()->add_class("contacts-search");
  search_.signal_changed().connect([this] { list_->filterContacts(search_.get_text()); });
  // Connected with after = false, so the handler sees the key before the entry's own handling.
  search_.signal_key_press_event().connect(sigc::mem_fun(*this, &ContactsTab::onSearchKey), false);
  listPane_.pack_start(search_, Gtk::PACK_SHRINK);
  list_ = Gtk::make_managed<ContactsPage>(container_);
  listPane_.pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);
  detailPane_.get_style_context()->add_class("contacts-detail-pane");
  pack1(listPane_, false, false);
  pack2(detailPane_, true, false);

  auto selected = container_.get(selectedContactProvider);
  selectedSub_ = selected->listen([this](const nlohmann::json&) { showDetail(); });
  removalSub_ = container_.get(memberRemovalProvider)->listen([this](const nlohmann::json&) {
    showDetail();
  });
  removedSub_ = container_.get(memberRemovedProvider)->listen([this](bool) { showDetail(); });
  // Set before the first showDetail, so a selection kept from an earlier visit compares equal and
  // its instructions survive.
  shownRow_ = selected->get();
  showDetail();
  show_all();
}

// The listeners capture this, so they end before the panes they rebuild are destroyed.
ContactsTab::~ContactsTab() {
  selectedSub_.reset();
  removalSub_.reset();
  removedSub_.reset();
}

void ContactsTab::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Paned::on_size_allocate(allocation);
  const int width = allocation.get_width();
  if (width <= 0) return;
  const int low = static_cast<int>(width * kListShareMin);
  const int high = static_cast<int>(width * kListShareMax);
  // Zero marks the first real allocation, the one time the initial share is applied; later ones
  // keep the user's divider.
  if (lastWidth_ == 0) {
    lastWidth_ = width;
    set_position(static_cast<int>(width * kListShareInitial));
    return;
  }
  lastWidth_ = width;
  // When the tab narrows to 600 px, the bounds are 150 and 300, so a divider at 400 moves to 300.
  // The position is set only if it differs, as setting it asks for another layout.
  const int clamped = std::clamp(get_position(), low, high);
  if (clamped != get_position()) set_position(clamped);
}

bool ContactsTab::onSearchKey(GdkEventKey* event) {
  if (event->keyval != GDK_KEY_Escape) return false;
  constexpr auto kHeld = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK;
  // The field's own focus: a key reaches it only while the window has the keyboard anyway.
  if ((event->state & kHeld) != 0 || !search_.is_focus()) return false;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  search_.set_text("");
  // Needed when the field is already empty: set_text then emits no change signal, and the filter
  // would not run.
  list_->filterContacts("");
  return true;
}

void ContactsTab::showDetail() {
  const nlohmann::json raw = container_.get(selectedContactProvider)->get();
  // The last row's instructions are not this one's.
  if (!sameContactSelection(raw, shownRow_)) {
    container_.get(contactInstructionsProvider)->set({});
  }
  shownRow_ = raw;
  // The old detail goes first and the pointer is cleared; a type that matches neither branch
  // leaves the pane empty and detail_ null.
  ui::discardChildren(detailPane_);
  detail_ = nullptr;
  const std::string type = rawText(raw, "type");
  if (type == kRowTypeFriend) {
    detail_ = Gtk::make_managed<ContactDetail>(container_, raw);
  } else if (type == kRowTypeInvite) {
    ContactsPage* page = list_;
    ApplicationListHooks hooks{
        [page](std::int64_t requestId) { page->markApplicationHandled(requestId); },
        [page](std::int64_t requestId, const char* key, std::int64_t value) {
          page->setApplicationField(requestId, key, value);
        }};
    detail_ = Gtk::make_managed<ApplicationDetail>(container_, raw, std::move(hooks));
  }
  if (detail_) {
    detailPane_.pack_start(*detail_, Gtk::PACK_EXPAND_WIDGET);
    detail_->show();
  }
}

}  // namespace contacts
