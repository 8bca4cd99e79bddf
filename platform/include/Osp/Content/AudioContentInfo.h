#pragma once
// The content record of a sound file.

#include "Osp/Content/ContentInfo.h"

namespace Osp { namespace Content {

class AudioContentInfo : public ContentInfo {
 public:
  /// `contentPath` is the sound's system path and must name an existing file (see ContentInfo).
  /// Sounds carry no thumbnail and no position here: `thumbnailPath` must be empty (E_INVALID_ARG
  /// otherwise) and `setGps` is ignored.
  Base::result Construct(const Base::String& contentPath, const Base::String& thumbnailPath = "",
                         bool setGps = false);

  const char* GetContentTypeName() const override { return "audio"; }
};

}}  // namespace Osp::Content
