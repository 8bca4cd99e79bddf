#pragma once
// Decodes image files (PNG, and whatever else SDL2_image reads) into bitmaps. Needs no display.

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"
#include "Osp/Base/String.h"
#include "Osp/Graphics/Bitmap.h"
#include "Osp/Graphics/BitmapPixelFormat.h"

namespace Osp { namespace Media {

class Image : public Base::Object {
 public:
  Image() = default;
  ~Image() override = default;

  Base::result Construct();
  /// The image at a system path ("/Res/sprite.png", mapped by Osp::Io::Storage) as a new bitmap that
  /// the caller owns and deletes, alpha kept. Null, printing nothing, when the path is refused, the
  /// file is missing or is not an image, or `format` is not ARGB8888.
  Graphics::Bitmap* DecodeN(const Base::String& path, Graphics::BitmapPixelFormat format) const;
};

}}  // namespace Osp::Media
