// The stand-in's address book: POST v1/friend/address-book-list with an AddressBookRequest.
// The book carries a hash of its content; a request that sends the current hash gets an
// empty list back (unchanged), any other gets the whole book and its hash. An empty book has
// a hash of its own, so emptying it is an answer with an empty list and a new hash. Tests set
// the book, take the endpoint offline, and read the hashes that were sent. The state lives
// as long as the handler, so the object may go away first.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kAddressBookPath[] = "v1/friend/address-book-list";

// Section titles of the real service.
inline constexpr char kFriendsTitle[] = "好友";
inline constexpr char kGroupsTitle[] = "我加入的群聊";
inline constexpr char kBotsTitle[] = "机器人";

// One entry: {id, name}.
struct BookEntry {
  std::string id;
  std::string name;
};

struct BookItem {
  std::string title;
  int chatType = 0;  // proto::ChatType
  std::vector<BookEntry> entries;
};

class ContactsStandin {
 public:
  explicit ContactsStandin(StandinService& service);
  ~ContactsStandin();
  ContactsStandin(const ContactsStandin&) = delete;
  ContactsStandin& operator=(const ContactsStandin&) = delete;

  // Replaces the book; its hash follows the content.
  void setAddressBook(std::vector<BookItem> items);
  // The hash the current book is answered with.
  std::string currentHash() const;
  // While set, the endpoint answers 500 with an empty body.
  void setOffline(bool offline);
  // Answers are held this long (to act while a request is on its way).
  void setDelay(std::chrono::milliseconds delay);
  // The hash of every request received, oldest first.
  std::vector<std::string> sentHashes() const;
  // How many answers carried the whole book.
  int fullAnswers() const;
  // Appends an entry to the item of that chat type (a new item when there is none).
  void addEntry(int chatType, BookEntry entry);
  // Drops the entries of that id from every item.
  void removeEntry(const std::string& id);
  // Sets isMine of the entries of that id (100 owner, 2 administrator, 1 creator).
  void setIsMine(const std::string& id, int isMine);
  // Sets nickname and typ of the entries of that id.
  void setEntryDetails(const std::string& id, const std::string& nickname, int typ);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The three usual items: friends, groups, bots.
std::vector<BookItem> addressBookOf(std::vector<BookEntry> friends, std::vector<BookEntry> groups,
                                    std::vector<BookEntry> bots);

// The demo address book (`make run`): friends "100001".."100020", groups "200001".."200010",
// bots "300001".."300006", with their Chinese names, so other demo data can use the same.
const std::vector<BookEntry>& demoFriends();
const std::vector<BookEntry>& demoGroups();
const std::vector<BookEntry>& demoBots();
// The demo's address book once installContactsDemo ran, else null.
ContactsStandin* demoContactsStandin();
class ApplicationsStandin;
// The demo's applications once installContactsDemo ran, else null.
ApplicationsStandin* demoApplicationsStandin();

}  // namespace standin
