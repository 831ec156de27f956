#include "cipher/secure_wipe.h"

namespace cipher {

void SecureFill(void* data, std::size_t size, uint8_t value) {
  // Stores through a volatile pointer are observable behaviour, so they
  // survive dead-store elimination.
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = value;
}

}  // namespace cipher
