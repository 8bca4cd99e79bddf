#pragma once
// Scalar types and result codes shared by every Osp area.

#include <cstdint>

namespace Osp { namespace Base {

typedef std::uint8_t byte;
/// One Unicode code point of a String.
typedef char32_t mchar;

/// The outcome of a platform call: E_SUCCESS (0) or one of the failure codes below.
typedef int result;

enum : result {
  E_SUCCESS = 0,
  E_FAILURE = 1,
  E_INVALID_ARG,
  E_OUT_OF_RANGE,
  E_UNDERFLOW,          ///< a read found fewer elements remaining than it needs
  E_OVERFLOW,           ///< a write found less room remaining than it needs
  E_INVALID_STATE,
  E_OUT_OF_MEMORY,
  E_FILE_NOT_FOUND,
  E_FILE_ALREADY_EXIST,
  E_ILLEGAL_ACCESS,     ///< a path outside its storage place, or no permission
  E_STORAGE_FULL,
  E_IO,
  E_END_OF_FILE,
  E_DEVICE_UNAVAILABLE,
  E_SYSTEM,
  E_OBJECT_LOCKED,      ///< held by another user: a storage root another process is using
};

inline bool IsFailed(result r) { return r != E_SUCCESS; }

}}  // namespace Osp::Base
