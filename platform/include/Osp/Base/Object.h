#pragma once
// The root of the framework's object types: anything an ArrayList holds.

namespace Osp { namespace Base {

class Object {
 public:
  Object() = default;
  virtual ~Object() = default;
  /// Identity by default; value types override.
  virtual bool Equals(const Object& other) const { return this == &other; }
  virtual int GetHashCode() const;
};

}}  // namespace Osp::Base
