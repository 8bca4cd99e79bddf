#pragma once
// A boxed 32-bit integer and its decimal text.

#include "Osp/Base/Object.h"
#include "Osp/Base/String.h"

namespace Osp { namespace Base {

class Integer : public Object {
 public:
  explicit Integer(int value = 0) : value_(value) {}
  int ToInt() const { return value_; }
  String ToString() const { return ToString(value_); }
  /// Decimal, no leading zeros, "-" for negative values.
  static String ToString(int value);

  bool Equals(const Object& other) const override;
  int GetHashCode() const override { return value_; }

 private:
  int value_;
};

}}  // namespace Osp::Base
