// The block path with AVX2: eight all-pass sections per register. Built with
// -mavx2 and used only where the processor has it.
#define VANTOR_KERNEL_AVX2 1
#include "EngineKernel.h"

void vantorBlockAvx2 (EngineState& e, float* io, int32_t n) noexcept { kernel::processBlockKernel (e, io, n); }
