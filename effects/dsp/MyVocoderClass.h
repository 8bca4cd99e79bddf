#pragma once
// 16-band channel vocoder: the voice (modulator) and a carrier sound are split by two identical banks of
// band-pass filters (150 Hz to 5.85 kHz, 0.12 octave wide); each carrier band is weighted by the
// envelope of its voice band and the bands are summed with a gain of 15. Double precision throughout,
// with the sample rate of 22050 Hz built into the filters and the envelope times. The output is not
// limited. One vocoder belongs to one render thread; it has no shared state.

#include "effects/dsp/BiquadStep.h"
#include "Osp/Base/Buffer.h"

class MyVocoderClass {
 public:
  /// Sets the band width (octaves) and the envelope times only; call Init before the first Feed.
  MyVocoderClass();
  virtual ~MyVocoderClass();

  /// Prepares for a new sound: filters, cleared state, gain and envelope coefficients.
  void Init();
  /// Clears the filter and envelope state and designs every band filter.
  void InitVocoder();
  /// Band-pass with 0 dB peak at freq (Hz), bw octaves wide, for srate samples per second.
  void initBiQuad(int bank, int band, double freq, double srate, double bw);
  /// One sample through one band filter (bank 0 carrier, 1 voice; band 0..15). Defined in the class so that
  /// Feed's band loops inline it into both of Feed's clones (an out-of-line member of this
  /// position-independent library could be interposed, so the compiler would call it 32 times a sample).
  double BiQuad(int bank, int band, double x) {
    return BiquadStep(ff0[bank][band], ff1[bank][band], ff2[bank][band], fb1[bank][band], fb2[bank][band], x,
                      x1[bank][band], x2[bank][band], y1[bank][band], y2[bank][band]);
  }
  /// One output sample for the voice sample x, taking the next sample of carrier and rewinding it at
  /// its end, so the carrier loops. An empty carrier leaves carrierSample as it is (0.0 from the
  /// constructor on), which keeps the output silent. Runs no library call and allocates nothing.
  double Feed(Osp::Base::Buffer<double>* carrier, double x);

  // Bank 0 is the carrier bank, bank 1 the voice bank.
  double ff0[2][16], ff1[2][16], ff2[2][16];  ///< weights of the current, last, second-last input
  double fb1[2][16], fb2[2][16];              ///< weights of the last and second-last output
  double x1[2][16], x2[2][16];                ///< last and second-last input
  double y1[2][16], y2[2][16];                ///< last and second-last output
  double env[16];                             ///< envelope of each voice band
  double carrierOut[16];                      ///< each carrier band's output for the current sample
  double voiceOut[16];                        ///< each voice band's (signed) output for the current sample
  double voiceAbs;                            ///< |voiceOut| of the band last processed
  double output;                              ///< the output sample being summed
  double outGain;
  double attackCoef;                          ///< per-sample envelope coefficient while rising
  double releaseCoef;                         ///< per-sample envelope coefficient while falling
  double carrierSample;                       ///< the carrier sample of the current step
  double bandwidth;                           ///< octaves
  int attackMs;
  int releaseMs;
};
