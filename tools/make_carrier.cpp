// make_carrier OUT.raw: writes the robot voice's carrier sound, res/carrier.raw.
//
// A band-limited sawtooth buzz at 120 Hz: headerless signed 16-bit little-endian mono at 22050 Hz,
// exactly 2 s (44100 samples, the most the robot render uses). Every harmonic makes a whole number of
// cycles in the 2 s (120 Hz is 240 cycles), so the vocoder's loop over the file has no click. The
// harmonics stop at 9 kHz, below half the sample rate, so nothing folds back; 1/h amplitudes give the
// classic bright buzz that fills all 16 vocoder bands (150 Hz to 5.85 kHz). Peak at 90 % of full scale.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_carrier OUT.raw\n");
    return 1;
  }
  const int rate = 22050;
  const int samples = 2 * rate;
  const int cyclesPerLoop = 240;  // 120 Hz over 2 s
  const double highest = 9000.0;
  const double twoPi = 6.283185307179586;

  std::vector<double> buzz((size_t)samples, 0.0);
  const double f0 = (double)cyclesPerLoop * rate / samples;
  for (int h = 1; h * f0 <= highest; h++) {
    for (int n = 0; n < samples; n++) {
      // Phase from the whole-cycle count, reduced exactly, so the last sample leads into the first.
      long long cycles = (long long)h * cyclesPerLoop * n;
      double phase = twoPi * (double)(cycles % samples) / samples;
      buzz[(size_t)n] += std::sin(phase) / h;
    }
  }
  double peak = 0.0;
  for (double v : buzz) peak = std::fabs(v) > peak ? std::fabs(v) : peak;
  const double gain = 0.9 * 32767.0 / peak;

  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::fprintf(stderr, "make_carrier: couldn't open %s for writing\n", argv[1]);
    return 1;
  }
  for (double v : buzz) {
    long s = std::lround(v * gain);
    unsigned char le[2] = {(unsigned char)(s & 0xFF), (unsigned char)((s >> 8) & 0xFF)};
    std::fwrite(le, 1, 2, out);
  }
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "make_carrier: couldn't write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
