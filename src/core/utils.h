#pragma once

// Forwards to the helpers by role, for files not yet switched to the one they use.

#include "core/app_icon.h"
#include "core/color.h"
#include "core/numbers.h"
#include "core/text.h"
