// The vector cosine and sine of double arguments that are float values, returning libm's results bit
// for bit or leaving the lane undecided. Included (inside the path's namespace) by the vector paths'
// kernels after their double-vector type D and its operations:
//   DSet, DBits (a constant's bits), + - *, DAnd/DXor/DAndNot (bits), DLe/DLt/DGe (lane masks),
//   DMask (lane bits), DHalfSpacing, DNext (the double beside y on the side of y + d, for a normal y),
//   DTable (the table entries of the lanes' indices), ZK, ZK_ENTRY;
//   for CosSinD2 and CosSinArray at the end also the stages' types and LoadF, ToD2, BitsM, kLanes, and
//   ToD/FromD (a VD2 as a D and back) and StoreD.
// D holds the doubles of one vector of floats (on SSE2 and AVX2 as two vectors of doubles worked side
// by side, on AVX-512 as one).
//
// Why the result equals libm's. For x = (double)f, f a float with |x| <= 2^28:
//  1. Reduction. n = round(|x| * 128 / pi) (|n| < 2^34), r = |x| - n * pi/128 with pi/128 split as
//     H1 + ... + H5: four pieces of at most 19 significant bits (so n * Hi is exact) and a full double
//     (the rest is below 2^-136). |x| - n*H1 - n*H2 is exact: |x| has 24 significant bits, its last at
//     2^-30 or above whenever n >= 1, so the first difference is a multiple of 2^-30 below 2^10 and the
//     second a multiple of 2^-40 below 2^-6.2. n*H3 and n*H4 come off with two-sums; only the tail
//     (below 2^-48) is rounded: |r - (rh + rl)| < 2^-99, |r| < 0.01228.
//  2. Evaluation. sin(j*h + r) = S cos r + C sin r and cos(j*h + r) = C cos r - S sin r with
//     (S, C) = (sin, cos)(j*h), j = n mod 256, from the table as hi + lo (error < 2^-106). Writing each
//     as A cos r + B sin r = A + B*r + [A*(cos r - 1) + B*(sin r - r)]: B_hi * r_hi is formed exactly
//     (Dekker) and added to A_hi exactly (two-sum); the bracket (below 7.6e-5 |A| + 3.1e-7) and the
//     low parts are rounded. The Taylor polynomials stop below z^4/8! |A| (z = r^2 < 1.51e-4: 2^-66).
//     Adding up the rounding errors of z, the two polynomials, their products and the tail sum gives
//     |computed - exact| <= 2^-63.2 |A| + 2^-71; and |A| <= 2.01 |exact value| whenever A != 0 (the
//     angle is then at least h/2 from a zero of the function), while for A = 0 (angles within h/2 of
//     a zero: the value is +-sin r) the error is below 2^-65 of the value. So, for results of at
//     least 2^-20, |computed - exact| <= 2^-61.9 |exact|.
//  3. Decision. The computed value is y + d exactly (fast two-sum: the tail is far below y), y the
//     double nearest to it. A result is decided only when |y| >= 2^-20 and |d| < 123/128 T, T being
//     half the spacing of doubles below |y| (half the spacing at y, or half of that when y is a power
//     of two). Then |exact - y| < 123/128 T + 2^-61.9 |exact| < 0.9655 T: the exact value is at most
//     0.4828 ulp from y and at least 0.5172 ulp from every other double. libm is not correctly rounded
//     (glibc 2.36 rounds about 0.14% of float arguments the other way), but its error stays below
//     0.516 ulp over every float argument up to 2^28 (measured against 113-bit values), so it returns
//     y. For a negative x, sin(x) = -sin(|x|) and cos(x) = cos(|x|), here and in libm. sincos_test
//     compares every float argument of the domain with libm.
//  4. Pairs. An undecided result of at least 2^-20 leaves libm two choices: y and `next`, the double
//     beside y on the side of d. Let U be the spacing from y to next (2 T, or 4 T when |y| is a power
//     of two and d points away from zero). y is the double nearest to y + d, so |d| <= U/2, and the
//     exact value lies on d's side of y (|d| >= 123/128 T) and less than U/2 + 2^-61.9 |exact| from
//     it: between y and next. Every other double is at least 2.96 T from the exact value (the nearest
//     one behind y lies 2 T or more behind it, the one beyond next U or more beyond next), while
//     libm's error is below 0.516 ulp, at most 0.516 U <= 2.07 T: libm returns y or next. A caller
//     that needs only a value rounded on from libm's (the resynthesis's float products) has it
//     wherever y and next round to the same. sincos_test checks the pairs over the whole domain too.
// Everything else (|x| > 2^28, inf, NaN, results below 2^-20) goes to libm, and so do undecided results
// whose caller cannot use the pair. About one result in 26 is undecided (|d| is near-uniform in
// [0, T)).

constexpr uint64_t kAbsBits = 0x7FFFFFFFFFFFFFFFull;

ZK D DNeg(D a) { return DXor(a, DSet(-0.0)); }

// s + e = a + b exactly, for |a| >= |b| (or a = 0).
ZK void FastTwoSum(D a, D b, D& s, D& e) {
  s = a + b;
  e = b - (s - a);
}

ZK void TwoSum(D a, D b, D& s, D& e) {
  s = a + b;
  const D bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// Veltkamp's split: hi has at most 26 significant bits, hi + lo = a exactly (|a| < 2^995).
ZK void Split(D a, D& hi, D& lo) {
  const D t = a * DSet(134217729.0);  // 2^27 + 1
  hi = t - (t - a);
  lo = a - hi;
}

// The rounding error of a * b (= p), exactly, from the splits of a and b (Dekker).
ZK D ProductError(D p, D ah, D al, D bh, D bl) {
  return (((ah * bh - p) + ah * bl) + al * bh) + al * bl;
}

// A cos r + B sin r as y + d (see 2.).
ZK void Evaluate(D aHi, D aLo, D bHi, D bLo, D rh, D rl, D rhHi, D rhLo, D cosMinus1, D rTimesP, D& y,
                 D& d) {
  D bh, bl;
  Split(bHi, bh, bl);
  const D ph = bHi * rh;
  const D pl = ProductError(ph, bh, bl, rhHi, rhLo);
  D y0, e0;
  TwoSum(aHi, ph, y0, e0);
  const D bracket = aHi * cosMinus1 + bHi * rTimesP;
  const D low = (((bLo * rh + bHi * rl) + aLo) + pl) + e0;
  FastTwoSum(y0, bracket + low, y, d);
}

// Lanes whose result is at least 2^-20: there y is libm's result or one of its two choices (3., 4.).
ZK D Sizable(D y) { return DGe(DAnd(y, DBits(kAbsBits)), DSet(0x1p-20)); }

// Lanes of a sizable result where y is libm's result (see 3.).
ZK D Decided(D y, D d) {
  const D absY = DAnd(y, DBits(kAbsBits));
  // |y| (1 - 2^-53) is |y|, or the double below it when |y| is a power of two: its binade is the one
  // below |y|.
  const D half = DHalfSpacing(absY * DSet(0x1.fffffffffffffp-1));
  const D limit = half - half * DSet(0.0390625);  // 123/128 of it, exact
  return DLt(DAnd(d, DBits(kAbsBits)), limit);
}

// A function's results over the lanes: `value`, libm's where `decided` has the lane's bit (bit l =
// lane l); where `paired` has it (decided ones included), libm's result is `value` or `next` (see 4.).
struct Results {
  D value, next;
  int decided, paired;
};

ZK void Classify(D inRange, D y, D d, Results& r) {
  const D paired = DAnd(inRange, Sizable(y));
  r.value = y;
  r.next = DNext(y, d);
  r.paired = DMask(paired);
  r.decided = DMask(DAnd(paired, Decided(y, d)));
}

// cos and sin of the lanes of x.
ZK void CosSinLanes(D x, Results& cosOut, Results& sinOut) {
  const D a = DAnd(x, DBits(kAbsBits));
  const D inRange = DLe(a, DSet(0x1p28));  // false for NaN
  const D shifted = a * DSet(0x1.45f306dc9c883p+5) + DSet(0x1.8p52);  // 128/pi; rounds to an integer
  const D n = shifted - DSet(0x1.8p52);
  const D r2 = (a - n * DSet(0x1.921f8p-6)) - n * DSet(0x1.aa22p-25);
  D s3, e3, s4, e4, rh, rl;
  TwoSum(r2, DNeg(n * DSet(0x1.68c2p-45)), s3, e3);
  TwoSum(s3, DNeg(n * DSet(0x1.a626p-64)), s4, e4);
  TwoSum(s4, (e3 + e4) - n * DSet(0x1.98a2e03707345p-83), rh, rl);

  const D z = rh * rh;
  const D cosMinus1 = z * (DSet(-0.5) + z * (DSet(1.0 / 24) + z * DSet(-1.0 / 720)));
  const D sinPoly = z * (DSet(-1.0 / 6) + z * (DSet(1.0 / 120) + z * DSet(-1.0 / 5040)));
  const D rTimesP = rh * sinPoly;
  D rhHi, rhLo;
  Split(rh, rhHi, rhLo);

  D sinHi, sinLo, cosHi, cosLo;
  DTable(shifted, sinHi, sinLo, cosHi, cosLo);
  D ys, ds, yc, dc;
  Evaluate(sinHi, sinLo, cosHi, cosLo, rh, rl, rhHi, rhLo, cosMinus1, rTimesP, ys, ds);
  Evaluate(cosHi, cosLo, DNeg(sinHi), DNeg(sinLo), rh, rl, rhHi, rhLo, cosMinus1, rTimesP, yc, dc);

  const D sign = DAndNot(DBits(kAbsBits), x);  // the sign of x, given to the sine and its tail
  Classify(inRange, DXor(ys, sign), DXor(ds, sign), sinOut);
  Classify(inRange, yc, dc, cosOut);
}

// libm for those of the `lanes` arguments at x whose cosine or sine the kernel left undecided (bit l of
// cosDecided or sinDecided clear); the others stay. Returns how many lanes took libm for either.
inline int LibmForUndecided(const float* x, int lanes, int cosDecided, int sinDecided, double* cosOut,
                            double* sinOut) {
  const int rest = (cosDecided & sinDecided) ^ ((1 << lanes) - 1);
  if (rest == 0) return 0;
  int fallbacks = 0;
  for (int l = 0; l < lanes; l++) {
    const double p = (double)x[l];
    if (!(cosDecided >> l & 1)) cosOut[l] = std::cos(p);
    if (!(sinDecided >> l & 1)) sinOut[l] = std::sin(p);
    fallbacks += rest >> l & 1;
  }
  return fallbacks;
}

// The kernel's cosine and sine of the stages' double vectors, with the doubles beside them (see 4.);
// returns the lanes among `needed` whose cosine (bits 0..kLanes-1) or sine (bits kLanes..) it left
// undecided, and in *paired those among `needed` where libm's result is the value or the one beside it.
ZK int CosSinD2(VD2 phase, MF needed, VD2& cosOut, VD2& sinOut, VD2& cosNext, VD2& sinNext, int* paired) {
  Results c, s;
  CosSinLanes(ToD(phase), c, s);
  cosOut = FromD(c.value);
  sinOut = FromD(s.value);
  cosNext = FromD(c.next);
  sinNext = FromD(s.next);
  const int need = BitsM(needed);
  *paired = (need & c.paired) | (need & s.paired) << kLanes;
  return (need & ~c.decided) | (need & ~s.decided) << kLanes;
}

// The kernel over an array. Without cosNext and sinNext, libm for what it leaves undecided
// afterwards. With them, an undecided result of a pair keeps the kernel's value and puts the other
// choice into *Next, which holds the value itself for every other result; libm only for the results
// of no pair. For the tests, which check the pairs, and the benchmarks.
ZK_ENTRY int CosSinArray(const float* x, int count, double* cosOut, double* sinOut, double* cosNext,
                         double* sinNext) {
  const int whole = count / kLanes * kLanes;
  const bool pairs = cosNext && sinNext;
  int fallbacks = 0;
  for (int i = 0; i < whole; i += kLanes) {
    Results c, s;
    CosSinLanes(ToD(ToD2(LoadF(x + i))), c, s);
    StoreD(cosOut + i, c.value);
    StoreD(sinOut + i, s.value);
    if (!pairs) {
      fallbacks += LibmForUndecided(x + i, kLanes, c.decided, s.decided, cosOut + i, sinOut + i);
      continue;
    }
    StoreD(cosNext + i, c.next);
    StoreD(sinNext + i, s.next);
    fallbacks += LibmForUndecided(x + i, kLanes, c.paired, s.paired, cosOut + i, sinOut + i);
    for (int l = 0; l < kLanes; l++) {
      if ((c.decided >> l & 1) || !(c.paired >> l & 1)) cosNext[i + l] = cosOut[i + l];
      if ((s.decided >> l & 1) || !(s.paired >> l & 1)) sinNext[i + l] = sinOut[i + l];
    }
  }
  const int rest = ScalarCosSin(x + whole, count - whole, cosOut + whole, sinOut + whole);
  for (int i = whole; pairs && i < count; i++) {
    cosNext[i] = cosOut[i];
    sinNext[i] = sinOut[i];
  }
  return fallbacks + rest;
}
