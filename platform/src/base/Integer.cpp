/*
 * Formats an int as decimal text and compares by value; objects of other types are unequal.
 */
#include "Osp/Base/Integer.h"

#include <string>

namespace Osp { namespace Base {

String Integer::ToString(int value) { return String(std::to_string(value)); }

bool Integer::Equals(const Object& other) const {
  const auto* i = dynamic_cast<const Integer*>(&other);
  return i && i->value_ == value_;
}

}}  // namespace Osp::Base
