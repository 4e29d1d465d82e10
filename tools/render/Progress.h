#pragma once

// What the user sees while files render: a bar on the terminal, and every
// message on a line of its own.

#include <string>

namespace render
{
// One line on standard error, redrawn as the percentage moves; drawn only
// when standard error is a terminal and the user did not ask for quiet.
class ProgressLine
{
public:
    explicit ProgressLine (bool quiet);
    void draw (double fraction, const std::string& suffix = {});
    // Ends the line, so that what follows starts on a line of its own.
    void end();
    // A message on a line of its own, prefixed with the program's name.
    void say (const std::string& text);

private:
    bool show_, drawn_ = false;
    int percent_ = -1;
    std::string suffix_;
};
} // namespace render
