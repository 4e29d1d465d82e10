#pragma once

#include <cstdint>
#include <vector>

// The screen's pixels in a rectangle, straight from the X server: for windows
// of another copy of the framework, out of the test's reach. Empty when there
// is no display.
std::vector<uint32_t> grabScreen (int x, int y, int width, int height);
