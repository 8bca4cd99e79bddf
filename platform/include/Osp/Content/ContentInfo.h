#pragma once
// What the content database keeps about one media file: its system path and the metadata the user can
// set. The size, duration and creation time are measured by ContentManager when it registers the file.
// A plain value: setting metadata changes nothing stored until ContentManager::CreateContent registers
// the file with it (or UpdateContent changes the row of a file already registered).

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"
#include "Osp/Base/String.h"

namespace Osp { namespace Content {

class ContentInfo : public Base::Object {
 public:
  /// The system path given to Construct; empty before.
  Base::String GetContentPath() const { return path_; }
  Base::String GetAuthor() const { return author_; }
  Base::String GetDescription() const { return description_; }
  Base::String GetKeyword() const { return keyword_; }
  /// E_INVALID_STATE before Construct.
  Base::result SetAuthor(const Base::String& author);
  Base::result SetDescription(const Base::String& description);
  Base::result SetKeyword(const Base::String& keyword);

  /// The content_type column: "audio" for AudioContentInfo.
  virtual const char* GetContentTypeName() const = 0;

 protected:
  ContentInfo() = default;
  /// E_SUCCESS for a system path (see Osp::Io::Storage) naming an existing file; E_FILE_NOT_FOUND,
  /// E_ILLEGAL_ACCESS as the storage places give them, E_INVALID_ARG for a folder, E_INVALID_STATE when
  /// already constructed.
  Base::result ConstructPath(const Base::String& contentPath);

 private:
  Base::String path_;
  Base::String author_;
  Base::String description_;
  Base::String keyword_;
  bool constructed_ = false;
};

}}  // namespace Osp::Content
