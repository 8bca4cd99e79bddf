#include "app/ResourceCheck.h"

#include <cstring>
#include <memory>
#include <vector>

#include "form/PopupControls.h"
#include "Osp/Base/ByteBuffer.h"
#include "Osp/Base/String.h"
#include "Osp/Graphics/Bitmap.h"
#include "Osp/Graphics/Font.h"
#include "Osp/Io/File.h"
#include "Osp/Io/Storage.h"
#include "Osp/Media/Image.h"
#include "Osp/Ui/LayoutResource.h"

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Io;
using namespace Osp::Ui;

namespace {

/// Where a resource lives on this machine, for the message; the system path when it can't be mapped.
std::string Where(const char* systemPath) {
  std::string host;
  if (IsFailed(Storage::ToHostPath(String(systemPath), host))) return systemPath;
  return host;
}

/// Without `decode`, only the sheet's PNG signature is read: the application decodes the sheet anyway.
std::string CheckSprite(bool decode) {
  const char* path = "/Res/sprite.png";
  if (!File::IsFileExist(path)) return "Couldn't find the sprite sheet " + Where(path);
  if (!decode) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    File file;
    ByteBuffer head;
    head.Construct(sizeof kSignature);
    if (IsFailed(file.Construct(path, "r", false)) || IsFailed(file.Read(head)) ||
        head.GetPosition() != static_cast<int>(sizeof kSignature) ||
        std::memcmp(head.GetPointer(), kSignature, sizeof kSignature) != 0)
      return "Couldn't decode the sprite sheet " + Where(path) + ": not a readable image";
    return "";
  }
  Osp::Media::Image image;
  image.Construct();
  std::unique_ptr<Bitmap> sheet(image.DecodeN(path, BITMAP_PIXEL_FORMAT_ARGB8888));
  if (!sheet) return "Couldn't decode the sprite sheet " + Where(path) + ": not a readable image";
  return "";
}

std::string CheckCarrier() {
  const char* path = "/Res/carrier.raw";
  File file;
  result r = file.Construct(path, "r", false);
  if (r == E_FILE_NOT_FOUND) return "Couldn't find the robot voice's carrier sound " + Where(path);
  if (IsFailed(r)) return "Couldn't open the robot voice's carrier sound " + Where(path);
  // An empty carrier is allowed (the robot voice is then silent); a read error is not.
  ByteBuffer probe;
  probe.Construct(2);
  r = file.Read(probe);
  if (IsFailed(r) && r != E_END_OF_FILE) return "Couldn't read the robot voice's carrier sound " + Where(path);
  return "";
}

std::string CheckLayouts() {
  for (const FormLayout& layout : FormLayouts()) {
    std::string error;
    if (IsFailed(LayoutResource::Check(String(layout.id), layout.controls, error))) {
      return error.empty() ? std::string("Couldn't read the layout ") + layout.id : error;
    }
  }
  return "";
}

}  // namespace

std::string CheckResources() { return CheckResources(ResourceUse::Window); }

std::string CheckResources(ResourceUse use) {
  const bool window = use == ResourceUse::Window;
  std::string error = CheckSprite(window);
  if (error.empty()) error = CheckCarrier();
  if (error.empty()) error = CheckLayouts();
  if (window && error.empty() && !Font::CheckAvailable(error) && error.empty()) {
    error = "No font found for \"DejaVu Sans\"";
  }
  return error;
}
