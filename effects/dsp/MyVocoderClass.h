#pragma once
// 16-band channel vocoder: the voice (modulator) and a carrier sound are split by two identical banks of
// band-pass filters (150 Hz to 5.85 kHz, 0.12 octave wide); each carrier band is weighted by the
// envelope of its voice band and the bands are summed with a gain of 15. Double precision throughout,
// with the sample rate of 22050 Hz built into the filters and the envelope times. The output is not
// limited. One vocoder belongs to one render thread; it has no shared state.
//
// The band arithmetic runs on the instruction-set path in force (effects/dsp/SimdPath.h): plain scalar
// code, 2 bands per SSE2 instruction or 4 per AVX2 instruction. Every band performs the same IEEE
// operations in the same order on every path and the output is summed in band order, so the path
// changes speed, never a bit of the output or of the state.

#include "Osp/Base/Buffer.h"

/// Bands 4q .. 4q+3 of both banks side by side: each quantity is an array over the four bands, so one
/// AVX2 register (or two SSE2 registers) holds it for all four. Band filters are second-order sections
/// in direct form I (effects/dsp/BiquadStep.h).
struct alignas(32) VocoderQuad {
  struct Section {
    double b0[4], b1[4], b2[4];  ///< weights of the current, last, second-last input
    double a1[4], a2[4];         ///< weights of the last and second-last output
    double y1[4], y2[4];         ///< last and second-last output; y1 is the band's output of the last sample
  };
  Section carrier;  ///< bank 0
  Section voice;    ///< bank 1
  double env[4];    ///< envelope of each voice band
};

/// Everything the band arithmetic reads and writes per sample.
struct alignas(32) VocoderBands {
  VocoderQuad quad[4];
  // Every band of a bank filters the same input, so its last and second-last input are one pair per bank.
  double carrierX1, carrierX2;  ///< last and second-last carrier sample
  double voiceX1, voiceX2;      ///< last and second-last voice sample
};

class MyVocoderClass {
 public:
  /// Sets the band width (octaves) and the envelope times only; call Init before the first Feed.
  MyVocoderClass();
  virtual ~MyVocoderClass();

  /// Prepares for a new sound: filters, cleared state, gain and envelope coefficients.
  void Init();
  /// Clears the filter and envelope state and designs every band filter.
  void InitVocoder();
  /// Band-pass with 0 dB peak at freq (Hz), bw octaves wide, for srate samples per second, as band
  /// `band` (0..15) of bank `bank` (0 carrier, 1 voice).
  void initBiQuad(int bank, int band, double freq, double srate, double bw);
  /// One output sample for the voice sample x, taking the next sample of carrier and rewinding it at
  /// its end, so the carrier loops. An empty carrier leaves carrierSample as it is (0.0 from the
  /// constructor on), which keeps the output silent. Runs no library call and allocates nothing; reads
  /// the path in force (ActiveSimdPath) on every call.
  double Feed(Osp::Base::Buffer<double>* carrier, double x);
  /// `count` calls of Feed for the voice samples x[0..count), their outputs into out[0..count): the same
  /// outputs, carrier position and state afterwards, bit for bit, with the carrier taken in bulk and
  /// the path read once. Allocates nothing.
  void FeedRun(Osp::Base::Buffer<double>* carrier, const double* x, int count, double* out);

  /// One band filter's coefficients and history (bank 0 carrier, 1 voice; band 0..15).
  struct BandView {
    double b0, b1, b2, a1, a2;  ///< weights of x, x1, x2, y1, y2
    double x1, x2, y1, y2;      ///< last and second-last input and output
  };
  BandView Band(int bank, int band) const;
  /// Each carrier band's output for the last sample.
  double CarrierOut(int band) const { return bands_.quad[band >> 2].carrier.y1[band & 3]; }
  /// Each voice band's (signed) output for the last sample.
  double VoiceOut(int band) const { return bands_.quad[band >> 2].voice.y1[band & 3]; }
  /// The envelope of each voice band.
  double Envelope(int band) const { return bands_.quad[band >> 2].env[band & 3]; }
  /// |VoiceOut| of the last band.
  double VoiceAbs() const;

  double output;       ///< the last output sample
  double outGain;
  double attackCoef;   ///< per-sample envelope coefficient while rising
  double releaseCoef;  ///< per-sample envelope coefficient while falling
  double carrierSample;  ///< the carrier sample of the current step
  double bandwidth;    ///< octaves
  int attackMs;
  int releaseMs;

 private:
  VocoderBands bands_;
};
