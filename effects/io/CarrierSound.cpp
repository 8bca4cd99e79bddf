/*
 * Fetches a carrier's raw bytes into a size-capped buffer and decodes such bytes into samples,
 * each result flipped so its reader stops where the data ends.
 */
#include "effects/io/CarrierSound.h"

#include "effects/dsp/PcmSample.h"
#include "Osp/Io/File.h"
#include "Osp/Io/FileAttributes.h"

void LoadCarrierSound(Osp::Base::ByteBuffer& file, Osp::Base::Buffer<double>& carrier) {
  // Room is tested first, so a full carrier does not consume a sample it cannot store.
  short s;
  while (carrier.HasRemaining() && file.GetShort(s) == Osp::Base::E_SUCCESS) carrier.Set(PcmToSample(s));
  carrier.Flip();
  carrier.Rewind();
}

std::unique_ptr<Osp::Base::ByteBuffer> ReadCarrierFile(const Osp::Base::String& path, long long maxBytes) {
  using namespace Osp::Base;
  using namespace Osp::Io;
  FileAttributes attributes;
  long long size = IsFailed(File::GetAttributes(path, attributes)) ? 0 : attributes.GetFileSize();
  // Capping precedes the narrowing to int below, so maxBytes itself must fit an int.
  if (size > maxBytes) size = maxBytes;
  if (size <= 0) return nullptr;
  auto bytes = std::make_unique<ByteBuffer>();
  File file;
  if (IsFailed(bytes->Construct(static_cast<int>(size))) || IsFailed(file.Construct(path, "r", false)) ||
      IsFailed(file.Read(*bytes))) {
    return nullptr;
  }
  bytes->Flip();
  return bytes;
}
