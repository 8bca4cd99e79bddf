/*
 * Keeps object pointers in order and deletes those still listed when the list is destroyed. Null
 * is refused, and an index out of range gives null.
 */
#include "Osp/Base/Collection/ArrayList.h"

#include <cstddef>

namespace Osp { namespace Base { namespace Collection {

ArrayList::~ArrayList() { RemoveAll(true); }

result ArrayList::Construct(int capacity) {
  if (capacity < 0) return E_INVALID_ARG;
  items_.reserve(static_cast<size_t>(capacity));
  return E_SUCCESS;
}

result ArrayList::Add(Object* element) {
  if (!element) return E_INVALID_ARG;
  items_.push_back(element);
  return E_SUCCESS;
}

Object* ArrayList::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

// Without deallocate the pointers are only forgotten, and the objects must be deleted elsewhere.
void ArrayList::RemoveAll(bool deallocate) {
  if (deallocate) {
    for (Object* o : items_) delete o;
  }
  items_.clear();
}

}}}  // namespace Osp::Base::Collection
