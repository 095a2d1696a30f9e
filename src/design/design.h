#pragma once

#include "vocabulary.h"

// The font both windows are described in, which their controls use too.
inline const TFont DesignFont { .Name = "MS Sans Serif", .Height = -11, .Color = clWindowText };
