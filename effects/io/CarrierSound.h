#pragma once
// The robot voice's carrier: a headerless file of signed 16-bit little-endian mono samples at 22050 Hz,
// played at the recording's rate and looped by the vocoder.

#include <memory>

#include "Osp/Base/Buffer.h"
#include "Osp/Base/ByteBuffer.h"
#include "Osp/Base/String.h"

/// Converts the bytes of file from its position on (PcmToSample) and appends them to carrier until the
/// file runs out or carrier is full; a lone trailing byte is ignored. Then flips carrier (limit = samples
/// stored) and rewinds it. Leaves file at the first byte not used.
void LoadCarrierSound(Osp::Base::ByteBuffer& file, Osp::Base::Buffer<double>& carrier);

/// The carrier file's bytes at `path`, at most `maxBytes` of them, read in one read, position 0 and
/// limit at the bytes read; null when the file is missing, empty or unreadable (a silent carrier).
std::unique_ptr<Osp::Base::ByteBuffer> ReadCarrierFile(const Osp::Base::String& path, long long maxBytes);
