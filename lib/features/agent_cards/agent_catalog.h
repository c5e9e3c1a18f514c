// The app catalog of agent cards: the basic catalog's items in their order with the app's
// Image item in place of the basic one, and the basic functions; its id is the basic
// catalog's, so every surface that names the standard catalog is drawn from it.
//
//   a2ui::SurfaceController controller({agent_cards::buildAgentCatalog()});
#pragma once

#include <vector>

#include "features/agent_cards/a2ui/surface_controller.h"

namespace agent_cards {

// The app's own items, in the order they join the basic catalog.
std::vector<a2ui::CatalogItem> appCatalogItems();
// "Image": an address of the network or of the assets, a fit and a size variant.
a2ui::CatalogItem imageItem();
a2ui::Catalog buildAgentCatalog();

}  // namespace agent_cards
