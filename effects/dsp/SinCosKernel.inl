// The vector cosine and sine of double arguments that are float values, returning libm's results bit
// for bit or leaving the lane undecided. Included (inside the path's namespace) by the SSE2 and AVX2
// kernels after their double-vector type D and its operations:
//   DSet, DBits (a constant's bits), + - *, DAnd/DOr/DXor/DAndNot (bits), DLe/DLt/DGe/DEq (lane
//   masks), DBlend(mask, yes, no), DMask (lane bits), DHalfSpacing, DTable (the table entries of the
//   lanes' indices), ZK.
//
// Why the result equals libm's. For x = (double)f, f a float with |x| <= 2^28:
//  1. Reduction. n = round(|x| * 128 / pi) (|n| < 2^34), r = |x| - n * pi/128 with pi/128 split as
//     H1 + H2 + H3 + H4 (18, 16, 53, 53 significant bits; the rest below 2^-152). n * H1 and n * H2 are
//     exact (at most 53 bits), and so are the two subtractions: |x| has 24 significant bits and its
//     last one at 2^-31 or above whenever n >= 1, so |x| - n*H1 is a multiple of 2^-31 below 2^10, and
//     minus n*H2 a multiple of 2^-40 below 2^-6.9. n * H3 is formed exactly (Dekker), the subtraction
//     exactly (two-sum); only the tail below 2^-59 is rounded. |r - (rh + rl)| < 2^-110, |r| < 0.01228.
//  2. Evaluation. sin(j*h + r) = S cos r + C sin r and cos(j*h + r) = C cos r - S sin r with
//     (S, C) = (sin, cos)(j*h), j = n mod 256, from the table as hi + lo (error < 2^-106). Writing each
//     as A cos r + B sin r = A + B*r + [A*(cos r - 1) + B*(sin r - r)]: B_hi * r_hi is formed exactly
//     and added to A_hi exactly (two-sum); the bracket (below 7.6e-5 |A| + 3.1e-7) and the low parts
//     are rounded. The Taylor polynomials stop below z^5/10! (z = r^2 < 1.51e-4: 2^-85). Adding up the
//     rounding errors of z, the two polynomials, their products and the tail sum gives
//     |computed - exact| <= 2^-63.5 |A| + 2^-71; and |A| <= 2.01 |exact value| whenever A != 0 (the
//     angle is then at least h/2 from a zero of the function), while for A = 0 (the value +-sin r or
//     +-cos ... of a multiple of pi/2) the error is below 2^-65 of the value. So
//     |computed - exact| <= 2^-61 |exact| + 2^-100.
//  3. Decision. The computed value is y + d exactly (two-sum), y the double nearest to it. The lane
//     is decided only when |d| < 7/8 T - 2^-100, T being half the spacing of doubles at y (half the
//     spacing below y when y is a power of two). Then |exact - y| < 7/8 T + 2^-61 |exact| < 0.89 T: the
//     exact value is at most 0.445 ulp from y and at least 0.555 ulp from every other double. libm
//     (glibc's sin and cos, documented to be within 0.548 ulp; over every float argument up to 2^28
//     they measure within 0.516 ulp) therefore returns y. For a negative x, sin(x) = -sin(|x|) and
//     cos(x) = cos(|x|) both here and in libm, which is symmetric.
// Everything else (|x| > 2^28, inf, NaN, results below 2^-900, undecided lanes) goes to libm. About
// one lane in eight is undecided (|d| is near-uniform in [0, T)); sincos_test checks every float.

constexpr uint64_t kAbsBits = 0x7FFFFFFFFFFFFFFFull;
constexpr uint64_t kMantissaBits = 0x000FFFFFFFFFFFFFull;

ZK D DNeg(D a) { return DXor(a, DSet(-0.0)); }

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
  TwoSum(y0, bracket + low, y, d);
}

// Lanes where y is libm's result (see 3.).
ZK D Decided(D y, D d) {
  const D absY = DAnd(y, DBits(kAbsBits));
  // Half the spacing at y: 2^(e - 53) for y in [2^e, 2^(e+1)); half that below a power of two.
  D half = DHalfSpacing(y);
  const D mantissaOnly = DOr(DAnd(y, DBits(kMantissaBits)), DSet(1.0));
  half = DBlend(DEq(mantissaOnly, DSet(1.0)), half * DSet(0.5), half);
  const D limit = (half - half * DSet(0.125)) - DSet(0x1p-100);  // exact: at most 48 significant bits
  return DAnd(DLt(DAnd(d, DBits(kAbsBits)), limit), DGe(absY, DSet(0x1p-900)));
}

// cos and sin of the lanes of x; returns the lanes (bit l = lane l) whose results are libm's.
ZK int CosSinLanes(D x, D& cosOut, D& sinOut) {
  const D a = DAnd(x, DBits(kAbsBits));
  const D inRange = DLe(a, DSet(0x1p28));  // false for NaN
  const D shifted = a * DSet(0x1.45f306dc9c883p+5) + DSet(0x1.8p52);  // 128/pi; rounds to an integer
  const D n = shifted - DSet(0x1.8p52);
  const D r2 = (a - n * DSet(0x1.921f8p-6)) - n * DSet(0x1.aa22p-25);
  constexpr double kH3 = 0x1.68c234c4c6629p-45;
  const D t3 = n * DSet(kH3);
  D nh, nl;
  Split(n, nh, nl);
  // The split of H3, as Split would compute it.
  const D h3h = DSet(kH3 * 134217729.0 - (kH3 * 134217729.0 - kH3));
  const D h3l = DSet(kH3 - (kH3 * 134217729.0 - (kH3 * 134217729.0 - kH3)));
  const D t3Error = ProductError(t3, nh, nl, h3h, h3l);
  D rh0, e;
  TwoSum(r2, DNeg(t3), rh0, e);
  const D rl0 = (e - t3Error) - n * DSet(-0x1.1fc8f8cbb5bf7p-99);
  D rh, rl;
  TwoSum(rh0, rl0, rh, rl);

  const D z = rh * rh;
  const D cosMinus1 =
      z * (DSet(-0.5) + z * (DSet(1.0 / 24) + z * (DSet(-1.0 / 720) + z * DSet(1.0 / 40320))));
  const D sinPoly =
      z * (DSet(-1.0 / 6) + z * (DSet(1.0 / 120) + z * (DSet(-1.0 / 5040) + z * DSet(1.0 / 362880))));
  const D rTimesP = rh * sinPoly;
  D rhHi, rhLo;
  Split(rh, rhHi, rhLo);

  D sinHi, sinLo, cosHi, cosLo;
  DTable(shifted, sinHi, sinLo, cosHi, cosLo);
  D ys, ds, yc, dc;
  Evaluate(sinHi, sinLo, cosHi, cosLo, rh, rl, rhHi, rhLo, cosMinus1, rTimesP, ys, ds);
  Evaluate(cosHi, cosLo, DNeg(sinHi), DNeg(sinLo), rh, rl, rhHi, rhLo, cosMinus1, rTimesP, yc, dc);

  sinOut = DXor(ys, DAndNot(DBits(kAbsBits), x));  // the sign of x
  cosOut = yc;
  return DMask(DAnd(inRange, DAnd(Decided(ys, ds), Decided(yc, dc))));
}
