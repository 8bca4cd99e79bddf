/*
 * Expands 33 stored rows of sines and cosines into 256 entries around the full circle, at compile
 * time. Build reads the rows forwards and then mirrored to cover the first quadrant, and reaches
 * the other three by repeated quarter turns. The result rests in kTable, from which the macros at
 * the end copy it, entry by entry, into the exported array. Values are only moved or negated,
 * never recomputed, so a changed digit in a row shows up in every entry derived from it: eight for
 * rows 1 to 31.
 */
#include "effects/dsp/SinCosTable.h"

namespace pitch {
namespace {

// sin(m pi / 128) and cos(m pi / 128) for m = 0..32 (the first octant), rounded to nearest from
// 300-bit values, hi then lo.
constexpr double kOctant[33][4] = {
    {0x0.0p+0, 0x0.0p+0, 0x1.0000000000000p+0, 0x0.0p+0},  // 0
    {0x1.92155f7a3667ep-6, -0x1.b1d63091a0130p-64, 0x1.ffd886084cd0dp-1, -0x1.1354d4556e4cbp-55},  // 1
    {0x1.91f65f10dd814p-5, -0x1.912bd0d569a90p-61, 0x1.ff621e3796d7ep-1, -0x1.c57bc2e24aa15p-57},  // 2
    {0x1.2d52092ce19f6p-4, -0x1.9a088a8bf6b2cp-59, 0x1.fe9cdad01883ap-1, 0x1.521ecd0c67e35p-57},  // 3
    {0x1.917a6bc29b42cp-4, -0x1.e2718d26ed688p-60, 0x1.fd88da3d12526p-1, -0x1.87df6378811c7p-55},  // 4
    {0x1.f564e56a9730ep-4, 0x1.a2704729ae56dp-59, 0x1.fc26470e19fd3p-1, 0x1.1ec8668ecaceep-55},  // 5
    {0x1.2c8106e8e613ap-3, 0x1.13000a89a11e0p-58, 0x1.fa7557f08a517p-1, -0x1.7a0a8ca13571fp-55},  // 6
    {0x1.5e214448b3fc6p-3, 0x1.531ff779ddac6p-57, 0x1.f8764fa714ba9p-1, 0x1.ab256778ffcb6p-56},  // 7
    {0x1.8f8b83c69a60bp-3, -0x1.26d19b9ff8d82p-57, 0x1.f6297cff75cb0p-1, 0x1.562172a361fd3p-56},  // 8
    {0x1.c0b826a7e4f63p-3, -0x1.af1439e521935p-62, 0x1.f38f3ac64e589p-1, -0x1.d7bafb51f72e6p-56},  // 9
    {0x1.f19f97b215f1bp-3, -0x1.42deef11da2c4p-57, 0x1.f0a7efb9230d7p-1, 0x1.52c7adc6b4989p-56},  // 10
    {0x1.111d262b1f677p-2, 0x1.824c20ab7aa9ap-56, 0x1.ed740e7684963p-1, 0x1.e82c791f59cc2p-56},  // 11
    {0x1.294062ed59f06p-2, -0x1.5d28da2c4612dp-56, 0x1.e9f4156c62ddap-1, 0x1.760b1e2e3f81ep-55},  // 12
    {0x1.4135c94176601p-2, 0x1.0c97c4afa2518p-56, 0x1.e6288ec48e112p-1, -0x1.16b56f2847754p-57},  // 13
    {0x1.58f9a75ab1fddp-2, -0x1.efdc0d58cf620p-62, 0x1.e212104f686e5p-1, -0x1.014c76c126527p-55},  // 14
    {0x1.7088530fa459fp-2, -0x1.44b19e0864c5dp-56, 0x1.ddb13b6ccc23cp-1, 0x1.83c37c6107db3p-55},  // 15
    {0x1.87de2a6aea963p-2, -0x1.72cedd3d5a610p-57, 0x1.d906bcf328d46p-1, 0x1.457e610231ac2p-56},  // 16
    {0x1.9ef7943a8ed8ap-2, 0x1.6da81290bdbabp-57, 0x1.d4134d14dc93ap-1, -0x1.4ef5295d25af2p-55},  // 17
    {0x1.b5d1009e15cc0p-2, 0x1.5b362cb974183p-57, 0x1.ced7af43cc773p-1, -0x1.e7b6bb5ab58aep-58},  // 18
    {0x1.cc66e9931c45ep-2, 0x1.6850e59c37f8fp-58, 0x1.c954b213411f5p-1, -0x1.2fb761e946603p-58},  // 19
    {0x1.e2b5d3806f63bp-2, 0x1.e0d891d3c6841p-58, 0x1.c38b2f180bdb1p-1, -0x1.6e0b1757c8d07p-56},  // 20
    {0x1.f8ba4dbf89abap-2, -0x1.2ec1fc1b776b8p-60, 0x1.bd7c0ac6f952ap-1, -0x1.825a732ac700ap-55},  // 21
    {0x1.073879922ffeep-1, -0x1.a5a014347406cp-55, 0x1.b728345196e3ep-1, -0x1.bc69f324e6d61p-55},  // 22
    {0x1.11eb3541b4b23p-1, -0x1.ef23b69abe4f1p-55, 0x1.b090a58150200p-1, -0x1.926da300ffccep-55},  // 23
    {0x1.1c73b39ae68c8p-1, 0x1.b25dd267f6600p-55, 0x1.a9b66290ea1a3p-1, 0x1.9f630e8b6dac8p-60},  // 24
    {0x1.26d054cdd12dfp-1, -0x1.5da743ef3770cp-55, 0x1.a29a7a0462782p-1, -0x1.128bb015df175p-56},  // 25
    {0x1.30ff7fce17035p-1, -0x1.efcc626f74a6fp-57, 0x1.9b3e047f38741p-1, -0x1.30ee286712474p-55},  // 26
    {0x1.3affa292050b9p-1, 0x1.e3e25e3954964p-56, 0x1.93a22499263fbp-1, 0x1.3d419a920df0bp-55},  // 27
    {0x1.44cf325091dd6p-1, 0x1.8076a2cfdc6b3p-57, 0x1.8bc806b151741p-1, -0x1.2c5e12ed1336dp-55},  // 28
    {0x1.4e6cabbe3e5e9p-1, 0x1.3c293edceb327p-57, 0x1.83b0e0bff976ep-1, -0x1.6f420f8ea3475p-56},  // 29
    {0x1.57d69348ceca0p-1, -0x1.75720992bfbb2p-55, 0x1.7b5df226aafafp-1, -0x1.0f537acdf0ad7p-56},  // 30
    {0x1.610b7551d2cdfp-1, -0x1.251b352ff2a37p-56, 0x1.72d0837efff96p-1, 0x1.0d4ef0f1d915cp-55},  // 31
    {0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55, 0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55},  // 32
};

// The other seven octants by the exact symmetries sin(pi/2 - t) = cos t and a quarter turn
// (sin, cos)(t + pi/2) = (cos t, -sin t): only swaps and sign changes, so every entry is as exact as
// the octant's.
struct Table {
  // The array sits in a struct because a function can return a struct but not a plain array.
  SinCosEntry e[256];
};

constexpr Table Build() {
  Table t{};
  for (int j = 0; j < 256; j++) {
    // Splits the index into whole quarter turns of 64 steps and the rest: j = 200 gives quadrant 3
    // and m = 8.
    const int quadrant = j >> 6, m = j & 63;
    double s[2] = {0, 0}, c[2] = {0, 0};
    if (m <= 32) {
      // Row 32 is pi / 4, where sine and cosine are equal, so it could go to either branch.
      s[0] = kOctant[m][0], s[1] = kOctant[m][1], c[0] = kOctant[m][2], c[1] = kOctant[m][3];
    } else {
      // Past pi / 4 the row is mirrored and sine and cosine trade places: m = 40 reads row 24,
      // since 40 pi / 128 = pi / 2 - 24 pi / 128. Here m runs from 33 to 63, so the row stays
      // within 31 to 1.
      s[0] = kOctant[64 - m][2], s[1] = kOctant[64 - m][3], c[0] = kOctant[64 - m][0], c[1] = kOctant[64 - m][1];
    }
    // One quarter turn a pass. For j = 200 three passes take (s, c) to (c, -s), (-s, -c) and (-c,
    // s), so the sine is minus the cosine of row 8 and the cosine is its sine.
    for (int q = 0; q < quadrant; q++) {
      // The old sine is saved first, as the next line overwrites it before the cosine needs it.
      const double s0 = s[0], s1 = s[1];
      s[0] = c[0], s[1] = c[1];
      // Both parts change sign, so that hi + lo is negated exactly. A zero becomes -0: entry 64
      // has a cosine of -0, which still compares equal to 0.
      c[0] = -s0, c[1] = -s1;
    }
    t.e[j] = SinCosEntry{s[0], s[1], c[0], c[1]};
  }
  return t;
}

// Being constexpr, this forces Build to run in the compiler, where an index outside kOctant would
// be a compile error instead of a bad read.
constexpr Table kTable = Build();

}  // namespace

// Constant-initialised (no start-up code), so usable from any static initialiser.
const SinCosEntry kSinCosTable[256] = {
#define E(j) kTable.e[j]
#define E8(j) E(j), E(j + 1), E(j + 2), E(j + 3), E(j + 4), E(j + 5), E(j + 6), E(j + 7)
#define E64(j) E8(j), E8(j + 8), E8(j + 16), E8(j + 24), E8(j + 32), E8(j + 40), E8(j + 48), E8(j + 56)
    E64(0), E64(64), E64(128), E64(192)
#undef E64
#undef E8
#undef E
};

}  // namespace pitch
