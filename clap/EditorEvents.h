#pragma once

// What the user does in the editor, on its way from the main thread to the
// thread that runs blocks, which hands it on to the host as parameter events
// in order. One writer, one reader at a time, no lock: the writer fills a
// slot and then publishes it with release order; the reader takes slots up
// to what it acquired.

#include <array>
#include <atomic>
#include <cstdint>

struct EditorEvent
{
    enum Kind : uint8_t
    {
        gestureBegins,
        value,
        gestureEnds
    };
    Kind kind;
    int index;
    double units;
};

class EditorEvents
{
public:
    // Main thread. False when the reader has fallen a whole ring behind.
    bool push (const EditorEvent& event) noexcept
    {
        const auto end = written.load (std::memory_order_relaxed);
        if (end - taken.load (std::memory_order_acquire) == capacity)
            return false;
        slots[end % capacity] = event;
        written.store (end + 1, std::memory_order_release);
        return true;
    }

    // The thread that runs blocks, or the one the host flushes on. Takes
    // events in order until take() says it could not, which leaves that
    // one and those after it for the next call.
    template <typename Take>
    void drain (Take&& take) noexcept
    {
        const auto end = written.load (std::memory_order_acquire);
        auto next = taken.load (std::memory_order_relaxed);
        for (; next != end && take (slots[next % capacity]); ++next)
        {
        }
        taken.store (next, std::memory_order_release);
    }

    bool empty() const noexcept { return written.load (std::memory_order_acquire) == taken.load (std::memory_order_acquire); }

private:
    // A drag sends a few values per frame; the host takes them every block.
    static constexpr uint32_t capacity = 512;
    std::array<EditorEvent, capacity> slots {};
    std::atomic<uint32_t> written { 0 }, taken { 0 };
};
