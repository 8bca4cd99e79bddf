#pragma once
// The bits of one plain value read as another of the same size (what std::bit_cast does from C++20):
// the fast square root, the sign flips and the branch-free selects of the effects work on these.

#include <cstring>
#include <type_traits>

template <typename To, typename From>
inline To BitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From), "both values have the same size");
  static_assert(std::is_trivially_copyable<To>::value && std::is_trivially_copyable<From>::value,
                "plain values only");
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}
