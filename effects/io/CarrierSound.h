#pragma once
// The robot voice's carrier: a headerless file of signed 16-bit little-endian mono samples at 22050 Hz,
// played at the recording's rate and looped by the vocoder.

#include "Osp/Base/Buffer.h"
#include "Osp/Base/ByteBuffer.h"

/// Converts the bytes of file from its position on (PcmToSample) and appends them to carrier until the
/// file runs out or carrier is full; a lone trailing byte is ignored. Then flips carrier (limit = samples
/// stored) and rewinds it. Leaves file at the first byte not used.
void LoadCarrierSound(Osp::Base::ByteBuffer& file, Osp::Base::Buffer<double>& carrier);
