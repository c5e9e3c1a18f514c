// Registers the native plugins with a view's registry, in the fixed order of their kinds.
#pragma once

#include "engine/engine.h"

void fl_register_plugins(engine::PluginRegistry& registry);
