#pragma once

#include <string>

// The program's text: 8-bit characters, one byte a character. Positions into a
// Text are 1-based where the program speaks of them (a marquee position of 1 is
// the first character); std::string's own indices stay 0-based.
using Text = std::string;
