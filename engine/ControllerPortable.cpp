// The block path in portable C++, for processors without a vector path of
// ours, and as a check on the vector paths.
#include "EngineKernel.h"

void vantorBlockPortable (EngineState& e, float* io, int32_t n) noexcept { kernel::processBlockKernel (e, io, n); }
