#include "app/ResourceCheck.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "form/PopupControls.h"
#include "Osp/Base/ByteBuffer.h"
#include "Osp/Base/String.h"
#include "Osp/Graphics/Font.h"
#include "Osp/Io/File.h"
#include "Osp/Io/Storage.h"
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

/// The CRC-32 of PNG chunks (ISO 3309, polynomial 0xEDB88320, reflected), continued from `crc` (start
/// with 0).
std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

/// Reads exactly `size` bytes (at most the buffer's capacity) into `buffer`, from its start.
bool ReadExactly(File& file, ByteBuffer& buffer, int size) {
  buffer.Clear();
  buffer.SetLimit(size);
  while (buffer.HasRemaining()) {
    if (IsFailed(file.Read(buffer))) return false;
  }
  return true;
}

/// Whether the file holds a PNG image the decoder takes, as far as its structure shows without decoding
/// it: the signature; a header first, with a size that a bitmap takes (1 to 16384 pixels each way,
/// Bitmap::Construct) and a valid combination of depth, colour type and methods; then, up to the end of
/// the image data (the last of the consecutive data chunks), every chunk whole, every critical chunk's
/// checksum right (a damaged ancillary chunk is skipped by the decoder, so it is here too), no critical
/// chunk the decoder does not know, and for a palette image its palette before the data. What follows
/// the image data is not read, as the decoder does not need it. A file truncated or damaged before
/// its image data ends fails here as its decoding would; image data that still does not inflate (also
/// data cut off exactly between two of its chunks) is found only when the sheet is first drawn.
bool HoldsPngImage(File& file) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  constexpr int kPiece = 65536;
  ByteBuffer buffer;
  if (IsFailed(buffer.Construct(kPiece))) return false;
  if (!ReadExactly(file, buffer, sizeof kSignature) ||
      std::memcmp(buffer.GetPointer(), kSignature, sizeof kSignature) != 0)
    return false;

  unsigned char header[13] = {};
  bool first = true, palette = false, sawPalette = false, inData = false;
  for (;;) {
    if (!ReadExactly(file, buffer, 8)) return inData;
    const std::uint32_t length = BigEndian32(buffer.GetPointer());
    unsigned char type[4];
    std::memcpy(type, buffer.GetPointer() + 4, 4);
    auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
    if (inData && !is("IDAT")) return true;
    if (length > 0x7FFFFFFFu) return false;
    for (unsigned char c : type) {
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    const bool critical = (type[0] & 0x20) == 0;
    if (first != is("IHDR") || (first && length != sizeof header)) return false;

    // The chunk's data, read in pieces; the header's 13 bytes are the only piece of their chunk.
    std::uint32_t crc = Crc32(0, type, 4);
    for (std::uint32_t left = length; left > 0;) {
      const int piece = left < static_cast<std::uint32_t>(kPiece) ? static_cast<int>(left) : kPiece;
      if (!ReadExactly(file, buffer, piece)) return false;
      if (first) std::memcpy(header, buffer.GetPointer(), sizeof header);
      crc = Crc32(crc, buffer.GetPointer(), static_cast<std::size_t>(piece));
      left -= static_cast<std::uint32_t>(piece);
    }
    if (!ReadExactly(file, buffer, 4)) return false;
    if (critical && BigEndian32(buffer.GetPointer()) != crc) return false;

    if (first) {
      const std::uint32_t width = BigEndian32(header), height = BigEndian32(header + 4);
      if (width < 1 || height < 1 || width > 16384 || height > 16384) return false;
      const int depth = header[8], colour = header[9];
      bool depthFits = false;
      switch (colour) {
        case 0: depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
        case 3: depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
        case 2: case 4: case 6: depthFits = depth == 8 || depth == 16; break;
        default: break;
      }
      if (!depthFits || header[10] != 0 || header[11] != 0 || header[12] > 1) return false;
      palette = colour == 3;
      first = false;
    } else if (is("IDAT")) {
      if (palette && !sawPalette) return false;
      inData = true;
    } else if (is("PLTE")) {
      sawPalette = true;
    } else if (critical) {
      return false;  // IEND before any image data, or a critical chunk the decoder does not know
    }
  }
}

/// Without `whole`, only the sheet's PNG signature is read: the sheet is decoded only if it is drawn.
std::string CheckSprite(bool whole) {
  const char* path = "/Res/sprite.png";
  if (!File::IsFileExist(path)) return "Couldn't find the sprite sheet " + Where(path);
  const std::string unreadable = "Couldn't decode the sprite sheet " + Where(path) + ": not a readable image";
  File file;
  if (IsFailed(file.Construct(path, "r", false))) return unreadable;
  if (!whole) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ByteBuffer head;
    head.Construct(sizeof kSignature);
    if (IsFailed(file.Read(head)) || head.GetPosition() != static_cast<int>(sizeof kSignature) ||
        std::memcmp(head.GetPointer(), kSignature, sizeof kSignature) != 0)
      return unreadable;
    return "";
  }
  return HoldsPngImage(file) ? "" : unreadable;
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
