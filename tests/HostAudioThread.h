#pragma once

// A host's audio thread for the editor tests: blocks of 256 samples of a
// plucked phrase at 48 kHz, one after the other until stopped, each with one
// automation change (a parameter, an offset in the block, a 0-to-1 value)
// for the binding under test to deliver. A sample out that is not finite
// ends the program there.

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "ParameterModel.h"
#include "TestSignals.h"

class HostAudioThread
{
public:
    using Block = std::function<void (const float* in, float* out, int n, int parameter, int offset, float value)>;

    explicit HostAudioThread (Block run)
        : thread ([this, run] {
              const auto phrase = tsig::pluckedPhrase (48000, 1.0);
              tsig::Lcg g (5);
              std::vector<float> out (256);
              for (size_t pos = 0; ! stopping.load(); pos = (pos + 256) % (phrase.size() - 256))
              {
                  const int parameter = (int) (g.next() % ParameterModel::count), offset = (int) (g.next() % 256);
                  run (phrase.data() + pos, out.data(), 256, parameter, offset, (float) (g.next() % 1001) / 1000.0f);
                  for (float v : out)
                      if (! std::isfinite (v))
                          std::abort();
                  ++done;
              }
          })
    {
    }

    ~HostAudioThread() { stop(); }

    // Stops the thread; the number of blocks it ran.
    int stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
        return done.load();
    }

private:
    std::atomic<bool> stopping { false };
    std::atomic<int> done { 0 };
    std::thread thread;
};
