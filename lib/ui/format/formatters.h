// All text helpers of the kit in one include.
#pragma once

#include "ui/format/color.h"
#include "ui/format/dates.h"
#include "ui/format/file_size.h"
#include "ui/format/ids.h"
#include "ui/format/query.h"
