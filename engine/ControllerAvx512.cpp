// The block path with AVX-512: all twelve all-pass sections in one register,
// and 32 vector registers for the rest. Built with -mavx512f -mavx512vl and
// used only where the processor has them.
#define VANTOR_KERNEL_AVX512 1
#include "EngineKernel.h"

void vantorBlockAvx512 (EngineState& e, float* io, int32_t n) noexcept { kernel::processBlockKernel (e, io, n); }
