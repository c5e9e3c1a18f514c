// Navigation by state: the holders that say which home tab is selected, which page lies
// over the home frame (the cover) with which arguments, and which chat is marked. Every
// feature navigates by writing them; the home frame shows what they say.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/state/provider.h"

namespace core {
class Container;
}

namespace app {

// The rail entries: messages, address book, community, bots, personal dashboard.
enum class SelectTab { home, contact, alley, bot, dashboard };

// The page laid over the right-hand area of the home frame.
enum class HomeCover { none, post, postCreate, postEdit, file, bot };

// Arguments of the cover: "postId" (integer) for post, "botId" (text) for bot.
using CoverArgs = nlohmann::json;

extern const core::Provider<core::StateHolder<SelectTab>> selectTabProvider;
extern const core::Provider<core::StateHolder<HomeCover>> homeCoverProvider;
extern const core::Provider<core::StateHolder<CoverArgs>> homeCoverArgsProvider;
// The history mark of the message view: the chat whose list shows older history; "" none.
extern const core::Provider<core::StateHolder<std::string>> currentChatIdProvider;
// The root view wraps everything in a luminance filter while this is true.
extern const core::Provider<core::StateHolder<bool>> grayModeProvider;

// The rail's tap handler: refresh the request count, close the cover and clear its
// arguments, select the tab, return the community pane to the board page and clear the
// history mark, in this order.
void selectHomeTab(core::Container& container, SelectTab tab);

}  // namespace app
