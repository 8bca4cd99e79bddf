#pragma once
// The two render loops written out plainly over the reference shifter and vocoder, sample by sample,
// with the conversions where the algorithm puts them. Used to hold the fast renders to the same bits.

#include <vector>

#include "support/ReferencePitchShift.h"
#include "support/ReferenceVocoder.h"

namespace reference {

/// The pitch render over `recording`, in blocks of blockSize; returns processed.
inline std::vector<double> PitchRender(PitchShift& shifter, float pitchFactor, const std::vector<double>& recording,
                                       int blockSize = 16384) {
  std::vector<double> processed;
  std::vector<float> shiftIn((size_t)blockSize), shiftOut((size_t)blockSize);
  int i = 0;
  for (double sample : recording) {
    shiftIn[(size_t)i] = (float)sample;
    i++;
    if (i == blockSize) {
      shifter.Action(pitchFactor, i, shiftIn.data(), shiftOut.data());
      for (int k = 0; k < blockSize; k++) processed.push_back((double)shiftOut[(size_t)k]);
      i = 0;
    }
  }
  if (i > 0 && i < blockSize) {
    shifter.Action(pitchFactor, i, shiftIn.data(), shiftOut.data());
    for (int k = 0; k < i; k++) processed.push_back((double)shiftOut[(size_t)k]);
  }
  return processed;
}

/// The robot render over `recording` with the carrier file's bytes; returns processed.
inline std::vector<double> RoboRender(const std::vector<unsigned char>& carrierFile,
                                      const std::vector<double>& recording, int sampleRate = 22050) {
  Vocoder vocoder;
  vocoder.Init();
  Osp::Base::Buffer<double> carrier;
  carrier.Construct(2 * sampleRate);
  for (size_t b = 0; b + 1 < carrierFile.size(); b += 2) {
    short s = (short)(unsigned short)(carrierFile[b] | (carrierFile[b + 1] << 8));
    double v = (double)s / 32767.0;
    if (v > 1.0) v = 1.0;
    if (v < -1.0) v = -1.0;
    carrier.Set(v);
    if (carrier.GetRemaining() == 0) break;
  }
  carrier.Flip();
  carrier.Rewind();
  std::vector<double> processed;
  for (double x : recording) processed.push_back(vocoder.Feed(&carrier, x));
  return processed;
}

}  // namespace reference
