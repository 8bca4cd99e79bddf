#pragma once
// The application's persistent key/value store. Zanifon stores nothing between runs, so this holds
// values only for the lifetime of the process.

#include <map>
#include <string>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"
#include "Osp/Base/String.h"

namespace Osp { namespace App {

class AppRegistry : public Base::Object {
 public:
  Base::result Add(const Base::String& key, const Base::String& value);
  /// E_FILE_NOT_FOUND (value unchanged) for an unknown key.
  Base::result Get(const Base::String& key, Base::String& value) const;

 private:
  std::map<std::string, Base::String> values_;
};

}}  // namespace Osp::App
