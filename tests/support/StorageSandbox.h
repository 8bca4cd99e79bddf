#pragma once
// The storage places of one test in a private folder: a fresh TempFolder is the storage root (its
// Home, Media/Sounds, content.db...), optionally with a resource folder of the test's own at res/.
// The default places come back, and the folder goes, when the test is done with it.

#include <cstdlib>
#include <string>

#include "Osp/Io/Storage.h"
#include "support/TempFolder.h"

class StorageSandbox {
 public:
  enum class Resources {
    Default,     ///< "/Res" stays the source tree's (or installed) resource folder
    Empty,       ///< "/Res" is Root()/res, made empty for the test to fill
    SourceCopy,  ///< "/Res" is Root()/res, a copy of the source tree's res/ the test may damage
  };

  StorageSandbox() = default;
  ~StorageSandbox() { Remove(); }
  StorageSandbox(const StorageSandbox&) = delete;
  StorageSandbox& operator=(const StorageSandbox&) = delete;

  /// Makes the folder and configures the places; false when any step fails.
  bool Make(const std::string& label, Resources resources = Resources::Default) {
    if (!folder_.Make(label)) return false;
    Osp::Io::StorageConfig config;
    config.rootDir = folder_.Path();
    if (resources != Resources::Default) {
      resourceDir_ = folder_.Path() + "/res";
      const std::string make = resources == Resources::Empty
                                   ? "mkdir '" + resourceDir_ + "'"
                                   : "cp -r '" ZANIFON_SOURCE_DIR "/res' '" + resourceDir_ + "'";
      if (std::system(make.c_str()) != 0) return false;
      config.resourceDir = resourceDir_;
    }
    Osp::Io::Storage::Configure(config);
    return true;
  }
  /// Puts back the default places and removes the folder; true when it is gone.
  bool Remove() {
    Osp::Io::Storage::Configure(Osp::Io::StorageConfig());
    resourceDir_.clear();
    return folder_.Remove();
  }

  /// The storage root; empty before Make.
  const std::string& Root() const { return folder_.Path(); }
  /// The test's own resource folder; empty with Resources::Default.
  const std::string& ResourceDir() const { return resourceDir_; }

 private:
  TempFolder folder_;
  std::string resourceDir_;
};
