// vantor-render: doubles audio files with the plug-in's own instance, the
// same code a DAW runs, in host-sized blocks. Many files render in parallel
// on threads; each render's engine draws its own drift numbers, so every
// file gets the double a fresh plug-in gives it.

#include <iostream>

#include "Batch.h"
#include "Failure.h"
#include "Progress.h"
#include "RenderJob.h"

namespace
{
using namespace render;

// One file, with a bar for files long enough to wait for.
int renderOne (const Options& o, const Job& job)
{
    struct ConsoleReport : Report
    {
        ProgressLine line;
        bool longEnough = false;
        explicit ConsoleReport (bool quiet) : line (quiet) {}
        void begin (std::optional<double> seconds) override { longEnough = seconds.value_or (0.0) > 3.0; }
        void progress (int64_t done, std::optional<int64_t> total) override
        {
            if (longEnough && total)
                line.draw ((double) done / (double) std::max<int64_t> (1, *total));
        }
        void warning (const std::string& text) override { line.say (text); }
    } report (o.quiet);

    try
    {
        render::render (o, job, report);
    }
    catch (const Failure&)
    {
        report.line.end();
        throw;
    }
    report.line.end();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        const auto options = parse (std::vector<std::string> (argv + 1, argv + argc));
        soundfile::removeOutputsOnSignals();
        const auto jobs = plan (options);
        return options.outDir.empty() ? renderOne (options, jobs[0]) : renderMany (options, jobs);
    }
    catch (const Failure& f)
    {
        if (f.code == 0)
        {
            std::cout << f.message;
            return 0;
        }
        std::cerr << "vantor-render: " << f.message << "\n";
        return f.code;
    }
}
