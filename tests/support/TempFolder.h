#pragma once
// A private folder for one test (or benchmark): made fresh under /tmp and removed with everything in
// it — links inside are removed, never followed — when the owner is done.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class TempFolder {
 public:
  TempFolder() = default;
  ~TempFolder() { Remove(); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  /// /tmp/zanifon-<label>-XXXXXX; false (and an empty Path) when it can't be made.
  bool Make(const std::string& label) {
    Remove();
    std::string pattern = "/tmp/zanifon-" + label + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return false;
    path_ = name.data();
    return true;
  }
  /// True when the folder is gone (or was never made).
  bool Remove() {
    if (path_.empty()) return true;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    path_.clear();
    return !error;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
