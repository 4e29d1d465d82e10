#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The screen's pixels in a rectangle, straight from the X server: for windows
// of another copy of the framework, out of the test's reach. Empty when there
// is no display.
std::vector<uint32_t> grabScreen (int x, int y, int width, int height);

// A top-level window of a host's at the screen's corner, for a plug-in's
// editor to live in.
class HostWindow
{
public:
    HostWindow (int width, int height);
    ~HostWindow();
    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    bool open() const { return display != nullptr; }
    unsigned long id() const { return window; }
    // How many windows it holds.
    unsigned children() const;
    // Its size, as the X server has it; the host resizing it.
    std::pair<int, int> size() const;
    void resize (int width, int height);
    // The size of the first window it holds (the plug-in's), or 0 by 0.
    std::pair<int, int> childSize() const;

private:
    void* display = nullptr;
    unsigned long window = 0;
};
