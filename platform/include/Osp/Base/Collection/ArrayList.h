#pragma once
// An ordered list of Object pointers that owns its elements: RemoveAll(true) and the destructor delete
// every element still held.

#include <vector>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"

namespace Osp { namespace Base { namespace Collection {

class ArrayList : public Object {
 public:
  ArrayList() = default;
  ~ArrayList() override;
  ArrayList(const ArrayList&) = delete;
  ArrayList& operator=(const ArrayList&) = delete;

  /// Reserves room for `capacity` elements (the list still grows past it).
  result Construct(int capacity = 10);
  /// Appends and takes ownership; E_INVALID_ARG for null.
  result Add(Object* element);
  /// The element at `index`, or null outside 0..count-1.
  Object* GetAt(int index) const;
  int GetCount() const { return static_cast<int>(items_.size()); }
  /// Empties the list; with `deallocate` the elements are deleted, otherwise released to the caller.
  void RemoveAll(bool deallocate = false);

 private:
  std::vector<Object*> items_;
};

}}}  // namespace Osp::Base::Collection
