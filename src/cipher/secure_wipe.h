#pragma once

#include <cstddef>
#include <cstdint>

namespace cipher {

// Fills `size` bytes with `value` in a way the optimiser may not drop, even
// when the memory is never read again (a dying object, a stack temporary).
void SecureFill(void* data, std::size_t size, uint8_t value);

}  // namespace cipher
