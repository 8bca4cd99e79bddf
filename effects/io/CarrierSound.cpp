#include "effects/io/CarrierSound.h"

#include "effects/dsp/PcmSample.h"

void LoadCarrierSound(Osp::Base::ByteBuffer& file, Osp::Base::Buffer<double>& carrier) {
  short s;
  while (carrier.HasRemaining() && file.GetShort(s) == Osp::Base::E_SUCCESS) carrier.Set(PcmToSample(s));
  carrier.Flip();
  carrier.Rewind();
}
