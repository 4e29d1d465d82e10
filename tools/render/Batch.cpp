/*
 * Renders many jobs at once on worker threads, while the calling thread alone writes to the
 * terminal. Each worker claims the next job index from a shared atomic counter. It reports
 * progress, warnings and its outcome through one Board, guarded by a mutex, with a condition
 * variable to wake the main thread. The main loop wakes on each change or every 200 ms. It takes
 * the queued messages and sums the fractions under the lock, then prints them and redraws the bar
 * under the standard error lock. It stops once the finished count reaches the job count, then
 * joins the workers and reports how many failed.
 */
#include "Batch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Failure.h"
#include "Progress.h"
#include "RenderJob.h"

namespace render
{
namespace
{
using soundfile::human;

// What the renders tell the main thread, which alone writes to the terminal.
struct Board
{
    std::mutex m;
    std::condition_variable changed;
    std::vector<double> fractions;
    std::vector<std::string> messages;
    size_t finished = 0, failed = 0;

    void post (std::string text)
    {
        const std::lock_guard<std::mutex> lock (m);
        messages.push_back (std::move (text));
        changed.notify_one();
    }
};

struct BatchReport : Report
{
    Board& board;
    size_t index;
    BatchReport (Board& b, size_t i) : board (b), index (i) {}
    void progress (int64_t done, std::optional<int64_t> total) override
    {
        const std::lock_guard<std::mutex> lock (board.m);
        // A stream of unknown length counts as half done until it ends.
        board.fractions[index] = total ? (double) done / (double) std::max<int64_t> (1, *total) : 0.5;
    }
    void warning (const std::string& text) override { board.post (text); }
};

void renderEach (const Options& o, const std::vector<Job>& jobs, Board& board, std::atomic<size_t>& next)
{
    // The post-increment hands each index to exactly one thread; a thread stops once the counter
    // it reads has passed the last job.
    for (size_t j; (j = next++) < jobs.size();)
    {
        BatchReport report (board, j);
        std::string failure;
        try
        {
            render::render (o, jobs[j], report);
        }
        catch (const Failure& f)
        {
            failure = f.message;
        }
        catch (const std::exception& e)
        {
            failure = jobs[j].in + ": the render stopped: " + e.what();
        }
        // A failed job still counts as finished and its fraction is set to 1. Without that, the
        // main loop's finished count would never reach the job count and the loop would not end.
        const std::lock_guard<std::mutex> lock (board.m);
        if (! failure.empty())
        {
            board.messages.push_back (failure);
            ++board.failed;
        }
        board.fractions[j] = 1.0;
        ++board.finished;
        board.changed.notify_one();
    }
}
} // namespace

int renderMany (const Options& o, const std::vector<Job>& jobs)
{
    Board board;
    board.fractions.assign (jobs.size(), 0.0);
    std::atomic<size_t> next { 0 };
    ProgressLine line (o.quiet);
    std::vector<std::thread> workers;
    // There are never more threads than files: --jobs 8 with three files starts three workers.
    for (size_t t = 0; t < std::min ((size_t) o.jobs, jobs.size()); ++t)
        workers.emplace_back ([&] { renderEach (o, jobs, board, next); });

    for (bool done = false; ! done;)
    {
        std::vector<std::string> said;
        double progress = 0;
        size_t finished = 0;
        {
            std::unique_lock<std::mutex> lock (board.m);
            // Timeouts and spurious wakeups are harmless: the loop just reads the board again and
            // redraws.
            board.changed.wait_for (lock, std::chrono::milliseconds (200));
            // Swapping moves the queued messages out in one step, so workers can keep posting
            // while they are printed outside the board's lock.
            said.swap (board.messages);
            for (double f : board.fractions)
                progress += f;
            finished = board.finished;
            // The done test uses the count read under the lock, so the loop ends only after the
            // last worker has recorded its result.
            done = finished == jobs.size();
        }
        const std::lock_guard<std::mutex> terminal (soundfile::standardErrorLock());
        for (const auto& text : said)
            line.say (text);
        line.draw (progress / (double) jobs.size(), "  " + human ((double) finished) + " of " + human ((double) jobs.size()) + " files");
    }
    // The workers have all incremented finished by now, so the joins only wait for their loops to
    // return.
    for (auto& w : workers)
        w.join();
    line.end();
    if (board.failed > 0)
    {
        // The failure count is read after the joins, so no worker can still change it.
        line.say (human ((double) board.failed) + " of " + human ((double) jobs.size()) + " files failed");
        return 1;
    }
    return 0;
}
} // namespace render
