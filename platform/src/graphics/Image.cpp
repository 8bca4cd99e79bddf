#include "Osp/Media/Image.h"

#include <SDL_image.h>

#include <memory>
#include <string>

#include "Osp/Io/Storage.h"

namespace Osp { namespace Media {

Base::result Image::Construct() { return Base::E_SUCCESS; }

Graphics::Bitmap* Image::DecodeN(const Base::String& path, Graphics::BitmapPixelFormat format) const {
  if (format != Graphics::BITMAP_PIXEL_FORMAT_ARGB8888) return nullptr;
  std::string hostPath;
  if (Io::Storage::ToHostPath(path, hostPath) != Base::E_SUCCESS) return nullptr;
  SDL_Surface* loaded = IMG_Load(hostPath.c_str());
  if (loaded == nullptr) return nullptr;
  // SDL's ARGB8888 is a native-endian 0xAARRGGBB word, the bitmap's own layout; a colour key or a
  // format without alpha becomes alpha here.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (argb == nullptr) return nullptr;
  auto bitmap = std::make_unique<Graphics::Bitmap>();
  SDL_LockSurface(argb);
  const Base::result r = bitmap->Construct(static_cast<const std::uint32_t*>(argb->pixels), argb->w, argb->h,
                                           argb->pitch / 4);
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  return r == Base::E_SUCCESS ? bitmap.release() : nullptr;
}

}}  // namespace Osp::Media
