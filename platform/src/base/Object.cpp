/*
 * Hashes an object by its address, folding the high bits into the low 32.
 */
#include "Osp/Base/Object.h"

#include <cstdint>

namespace Osp { namespace Base {

int Object::GetHashCode() const {
  auto bits = reinterpret_cast<std::uintptr_t>(this);
  return static_cast<int>(bits ^ (bits >> 32));
}

}}  // namespace Osp::Base
