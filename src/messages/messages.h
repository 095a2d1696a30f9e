#pragma once

#include "text.h"

// The two messages the main window types.
extern const Text CaptionMessageText;
extern const Text MemoMessageText;
