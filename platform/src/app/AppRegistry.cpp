/*
 * Stores values in a map keyed by the key's UTF-8 text. Adding an existing key replaces its value;
 * a failed lookup leaves the output unchanged.
 */
#include "Osp/App/AppRegistry.h"

namespace Osp { namespace App {

Base::result AppRegistry::Add(const Base::String& key, const Base::String& value) {
  values_[key.ToUtf8()] = value;
  return Base::E_SUCCESS;
}

Base::result AppRegistry::Get(const Base::String& key, Base::String& value) const {
  std::map<std::string, Base::String>::const_iterator it = values_.find(key.ToUtf8());
  if (it == values_.end()) return Base::E_FILE_NOT_FOUND;
  value = it->second;
  return Base::E_SUCCESS;
}

}}  // namespace Osp::App
