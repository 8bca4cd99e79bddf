#pragma once
// Decodes PNG files into bitmaps. Needs no display.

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
  /// The screen's pixel scale picks the file: on a 2x screen "name@2x.png" beside "name.png", when it
  /// is exactly twice that image's size, is decoded instead, as a bitmap of pixel scale 2 (the same for
  /// 3x and up; a missing or mis-sized variant falls back to the next smaller one, down to the file
  /// itself). The bitmap gets its other scales from the same files (Bitmap::ForPixelScale).
  Graphics::Bitmap* DecodeN(const Base::String& path, Graphics::BitmapPixelFormat format) const;
};

}}  // namespace Osp::Media
