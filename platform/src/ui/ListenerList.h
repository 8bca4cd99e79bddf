#pragma once
// The listener lists of controls: each listener at most once, called in the order added; a list does
// not own its listeners. Main thread.

#include <algorithm>
#include <vector>

#include "Osp/Base/BaseTypes.h"

namespace platform {

/// E_INVALID_ARG when `listener` is in the list already.
template <typename Listener>
Osp::Base::result AddListener(std::vector<Listener*>& list, Listener& listener) {
  if (std::find(list.begin(), list.end(), &listener) != list.end()) return Osp::Base::E_INVALID_ARG;
  list.push_back(&listener);
  return Osp::Base::E_SUCCESS;
}

/// E_FILE_NOT_FOUND when `listener` is not in the list.
template <typename Listener>
Osp::Base::result RemoveListener(std::vector<Listener*>& list, Listener& listener) {
  const typename std::vector<Listener*>::iterator it = std::find(list.begin(), list.end(), &listener);
  if (it == list.end()) return Osp::Base::E_FILE_NOT_FOUND;
  list.erase(it);
  return Osp::Base::E_SUCCESS;
}

}  // namespace platform
