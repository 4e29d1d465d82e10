#include "Progress.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unistd.h>

#include "SoundFile.h"

namespace render
{
namespace
{
// A file's open sends standard error to /dev/null for a moment on another
// thread; asked then, the answer would hide the bar for the whole run.
bool standardErrorIsATerminal()
{
    const std::lock_guard<std::mutex> lock (soundfile::standardErrorLock());
    return ::isatty (STDERR_FILENO) == 1;
}
} // namespace

ProgressLine::ProgressLine (bool quiet) : show_ (! quiet && standardErrorIsATerminal()) {}

void ProgressLine::draw (double fraction, const std::string& suffix)
{
    const int percent = (int) (100 * std::clamp (fraction, 0.0, 1.0));
    if (! show_ || (percent == percent_ && suffix == suffix_))
        return;
    percent_ = percent;
    suffix_ = suffix;
    const int width = 40, filled = width * percent / 100;
    std::fprintf (stderr, "\r[%s%s] %3d%%%s", std::string ((size_t) filled, '#').c_str(), std::string ((size_t) (width - filled), '.').c_str(), percent,
                  suffix.c_str());
    std::fflush (stderr);
    drawn_ = true;
}

void ProgressLine::end()
{
    if (drawn_)
        std::fprintf (stderr, "\n");
    drawn_ = false;
    percent_ = -1;
}

void ProgressLine::say (const std::string& text)
{
    end();
    std::fprintf (stderr, "vantor-render: %s\n", text.c_str());
}
} // namespace render
