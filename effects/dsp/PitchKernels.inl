// The stages of PitchKernels.h, written once for every path. Included inside the path's namespace after
// its types and operations:
//   kLanes; VF (kLanes floats), MF (their lane mask), VI (kLanes int32), VD2 (kLanes doubles),
//   VI2 (kLanes int32 from doubles); ZK (helpers) and ZK_ENTRY (the stage functions) attributes;
//   LoadF/StoreF/SetF/ZeroF, + - * / on VF and VD2, AbsF, GeF/LtF/EqF/NoneM/AndM/OrM/NotM/AllM/AnyM,
//   SelectF(mask, yes, no), FlipSignF(v, mask), IsFiniteF, IsNegZeroF, BitsI/FloatI/SetI/SubI/SraI1,
//   ToD2/ToF/SetD2, TruncI2/I2ToD2/AndI2/SraI2/XorI2/AddI2/SubI2, Transpose(VF rows[kLanes]),
//   CosSinD2(phase, needed, cos, sin, cosNext, sinNext, &paired) -> the lanes it left undecided
//   (cosine bits, then sine bits), paired: those where libm's result is cos or cosNext (sin, sinNext).
//
// Every expression below is the scalar code's (velPitchShift.cpp, before its split into stages),
// operand for operand: the same operations in the same order and precision, one frame per lane.

constexpr double kPiD = 3.141592653589793;

// x times an estimate of 1/sqrt(x): the integer guess and two Newton steps, in single precision.
ZK VF SquashSqrt(VF x) {
  const VF h = x * SetF(0.5f);
  const VF y0 = FloatI(SubI(SetI(0x5F3759DF), SraI1(BitsI(x))));
  const VF y1 = y0 * (SetF(1.5f) - h * y0 * y0);
  const VF y2 = y1 * (SetF(1.5f) - h * y1 * y1);
  return x * y2;
}

// Both quadrant formulas, then the one for the sign of x; the sign bit flipped for y < 0.
ZK VF SquashArctan2(VF y, VF x, VF quarterPi, VF threeQuarterPi) {
  const VF a = ToF(ToD2(AbsF(y)) + SetD2(1e-10));
  const VF right = quarterPi - quarterPi * ((x - a) / (x + a));
  const VF left = threeQuarterPi - ((x + a) / (a - x)) * quarterPi;
  const VF angle = SelectF(GeF(x, ZeroF()), right, left);
  return FlipSignF(angle, LtF(y, ZeroF()));
}

// One radix-2 butterfly on rows held in registers: the scalar transform's operations, term for term.
ZK void Butterfly(VF& r1, VF& i1, VF& r2, VF& i2, VF wr, VF wi) {
  const VF tr = r2 * wr - i2 * wi;
  const VF ti = r2 * wi + i2 * wr;
  r2 = r1 - tr;
  i2 = i1 - ti;
  r1 = r1 + tr;
  i1 = i1 + ti;
}

// The same butterfly, real parts of its results only.
ZK void ButterflyReal(VF& r1, VF& r2, VF i2, VF wr, VF wi) {
  const VF tr = r2 * wr - i2 * wi;
  r2 = r1 - tr;
  r1 = r1 + tr;
}

// The in-place radix-2 transform of kLanes frames at once: row m (kLanes floats at m * kLanes) holds
// complex element m of every frame, in bit-reversed order on entry, natural order on return. With
// realOnly the last stage computes the real parts only. Stages go two at a time (after a single first
// one when their number is odd): each butterfly of the second stage takes two results of the first
// from registers, so every butterfly still gets the same operands as in the stage-by-stage order.
ZK void Transform(float* re, float* im, int32_t n, int32_t stages, const float* twRe, const float* twIm,
                  bool realOnly) {
  constexpr int L = kLanes;
  int32_t s = 0;
  if (stages % 2 == 1) {
    const VF wr = SetF(twRe[0]), wi = SetF(twIm[0]);
    const bool realPartsOnly = realOnly && stages == 1;
    for (int32_t g = 0; g < n; g += 2) {
      float* r1p = re + (size_t)g * L;
      float* i1p = im + (size_t)g * L;
      VF r1 = LoadF(r1p), i1 = LoadF(i1p), r2 = LoadF(r1p + L), i2 = LoadF(i1p + L);
      if (realPartsOnly) {
        ButterflyReal(r1, r2, i2, wr, wi);
      } else {
        Butterfly(r1, i1, r2, i2, wr, wi);
        StoreF(i1p, i1);
        StoreF(i1p + L, i2);
      }
      StoreF(r1p, r1);
      StoreF(r1p + L, r2);
    }
    s = 1;
  }
  for (; s < stages; s += 2) {
    const int32_t h = 1 << s;
    const float* w1r = twRe + (h - 1);
    const float* w1i = twIm + (h - 1);
    const float* w2r = twRe + (2 * h - 1);
    const float* w2i = twIm + (2 * h - 1);
    const bool realPartsOnly = realOnly && s + 2 == stages;
    const size_t span = (size_t)h * L;
    for (int32_t g = 0; g < n; g += 4 * h) {
      for (int32_t j = 0; j < h; j++) {
        float* ra = re + (size_t)(g + j) * L;
        float* ia = im + (size_t)(g + j) * L;
        VF r0 = LoadF(ra), i0 = LoadF(ia);
        VF r1 = LoadF(ra + span), i1 = LoadF(ia + span);
        VF r2 = LoadF(ra + 2 * span), i2 = LoadF(ia + 2 * span);
        VF r3 = LoadF(ra + 3 * span), i3 = LoadF(ia + 3 * span);
        const VF ar = SetF(w1r[j]), ai = SetF(w1i[j]);
        Butterfly(r0, i0, r1, i1, ar, ai);
        Butterfly(r2, i2, r3, i3, ar, ai);
        const VF br = SetF(w2r[j]), bi = SetF(w2i[j]), cr = SetF(w2r[j + h]), ci = SetF(w2i[j + h]);
        if (realPartsOnly) {
          ButterflyReal(r0, r2, i2, br, bi);
          ButterflyReal(r1, r3, i3, cr, ci);
        } else {
          Butterfly(r0, i0, r2, i2, br, bi);
          Butterfly(r1, i1, r3, i3, cr, ci);
          StoreF(ia, i0);
          StoreF(ia + span, i1);
          StoreF(ia + 2 * span, i2);
          StoreF(ia + 3 * span, i3);
        }
        StoreF(ra, r0);
        StoreF(ra + span, r1);
        StoreF(ra + 2 * span, r2);
        StoreF(ra + 3 * span, r3);
      }
    }
  }
}

ZK_ENTRY void Analyze(const Plan& p, Chunk& c, int group, int worker) {
  constexpr int L = kLanes;
  const int32_t n = p.n, stride = c.stride, f0 = group * L;
  float* re = c.work + (size_t)worker * (size_t)c.workSize;
  float* im = re + (size_t)n * L;
  // Windowing. x * w rounded to float is the double product (exact) rounded to float.
  for (int32_t k0 = 0; k0 < n; k0 += L) {
    VF rows[L];
    for (int l = 0; l < L; l++) rows[l] = LoadF(c.input + (size_t)(f0 + l) * p.step + k0);
    Transpose(rows);
    for (int j = 0; j < L; j++) {
      const int32_t k = k0 + j;
      StoreF(re + (size_t)p.rev[k] * L, rows[j] * SetF(p.window[k]));
      StoreF(im + (size_t)p.rev[k] * L, ZeroF());
    }
  }
  Transform(re, im, n, p.stages, p.fwdRe, p.fwdIm, false);
  const VF qp = SetF(p.quarterPi), tqp = SetF(p.threeQuarterPi);
  for (int32_t k = 0; k < p.bins; k++) {
    const VF r = LoadF(re + (size_t)k * L), q = LoadF(im + (size_t)k * L);
    const VD2 rd = ToD2(r), qd = ToD2(q);
    const VF s = SquashSqrt(ToF(rd * rd + qd * qd));
    const VD2 sd = ToD2(s);
    StoreF(c.magn + (size_t)k * stride + f0, ToF(sd + sd));
    StoreF(c.phase + (size_t)k * c.phaseStride + PhaseColumn(f0), SquashArctan2(q, r, qp, tqp));
  }
}

ZK_ENTRY void Map(const Plan& p, Chunk& c, int group) {
  constexpr int L = kLanes;
  const int32_t stride = c.stride, f0 = group * L;
  const VD2 invPi = SetD2(p.invPi), minusPi = SetD2(-kPiD), devScale = SetD2(p.binDevScale),
            freqPerBin = SetD2(p.freqPerBin);
  for (int32_t k = 0; k < p.bins; k++) {
    const float* row = c.phase + (size_t)k * c.phaseStride + PhaseColumn(f0);
    VD2 t = ToD2(LoadF(row)) - ToD2(LoadF(row - 1));
    t = t - SetD2((double)p.expct[k]);
    VI2 wraps = TruncI2(t * invPi);
    const VI2 odd = AndI2(wraps, 1);
    const VI2 negative = SraI2(wraps, 31);
    wraps = AddI2(wraps, SubI2(XorI2(odd, negative), negative));
    t = t + I2ToD2(wraps) * minusPi;
    t = t * devScale;
    StoreF(c.freq + (size_t)k * stride + f0, ToF(SetD2((double)p.binFreq[k]) + t * freqPerBin));
  }
  for (int32_t k = 0; k < p.bins; k++) {
    StoreF(c.synMagn + (size_t)k * stride + f0, ZeroF());
    StoreF(c.synFreq + (size_t)k * stride + f0, ZeroF());
  }
  const VF factor = SetF(p.factor);
  for (int32_t k = 0; k < p.bins; k++) {
    const int32_t idx = p.target[k];
    if (idx < 0) continue;
    float* m = c.synMagn + (size_t)idx * stride + f0;
    StoreF(m, LoadF(m) + LoadF(c.magn + (size_t)k * stride + f0));
    StoreF(c.synFreq + (size_t)idx * stride + f0, LoadF(c.freq + (size_t)k * stride + f0) * factor);
  }
}

ZK float SumStep(float sum, float synFreq, double binFreq, double expct, double scale) {
  const double t = ((double)synFreq - binFreq) * scale + expct;
  return (float)((double)sum + t);
}

// kLanes bins at a time, one per lane: blocks of kLanes frames are turned so that a vector holds one
// frame's bins, then each frame is added in turn. The blocks of bins are independent, so consecutive
// ones overlap in the processor. Padding frames leave the sums alone. Frames [firstFrame, endFrame)
// only (firstFrame a multiple of kLanes); the calls for one bin must come in frame order.
ZK_ENTRY void SumPhases(const Plan& p, Chunk& c, int first, int last, int firstFrame, int endFrame, float* sums) {
  constexpr int L = kLanes;
  const int32_t stride = c.stride, frames = endFrame < c.frames ? endFrame : c.frames;
  const VD2 scale = SetD2(p.synthPhaseScale);
  const int vectorEnd = first + (last - first) / L * L;
  for (int32_t f0 = firstFrame; f0 < frames; f0 += L) {
    const int valid = frames - f0 < L ? frames - f0 : L;
    for (int k = first; k < vectorEnd; k += L) {
      const VD2 binFreq = ToD2(LoadF(p.binFreq + k)), expct = ToD2(LoadF(p.expct + k));
      VF rows[L];
      for (int l = 0; l < L; l++) rows[l] = LoadF(c.synFreq + (size_t)(k + l) * stride + f0);
      Transpose(rows);
      VF s = LoadF(sums + k);
      for (int j = 0; j < L; j++) {
        if (j < valid) s = ToF(ToD2(s) + ((ToD2(rows[j]) - binFreq) * scale + expct));
        rows[j] = s;
      }
      StoreF(sums + k, s);
      Transpose(rows);
      for (int l = 0; l < L; l++) StoreF(c.sum + (size_t)(k + l) * stride + f0, rows[l]);
    }
  }
  for (int k = vectorEnd; k < last; k++) {
    const double binFreq = (double)p.binFreq[k], expct = (double)p.expct[k];
    const float* in = c.synFreq + (size_t)k * stride;
    float* out = c.sum + (size_t)k * stride;
    float s = sums[k];
    for (int32_t f = firstFrame; f < frames; f++) out[f] = s = SumStep(s, in[f], binFreq, expct, p.synthPhaseScale);
    sums[k] = s;
  }
}

// (float)(m * cos(phase)) and (float)(m * sin(phase)) of the lanes into re and im, as the scalar code
// forms them; returns the lanes among `needed` whose product is to come from libm (cosine bits, then
// sine bits). An undecided result of a pair is libm's value or the double beside it: where both give
// the same float product, that is libm's product. (The two have one sign, so a zero product has one
// sign either way; a NaN product is never equal and goes to libm.)
ZK int ScaledCosSin(VD2 md, VD2 phase, MF needed, VF& re, VF& im) {
  VD2 cosP, sinP, cosNext, sinNext;
  int paired;
  int rest = CosSinD2(phase, needed, cosP, sinP, cosNext, sinNext, &paired);
  re = ToF(md * cosP);
  im = ToF(md * sinP);
  if (rest & paired) {
    const int same = BitsM(EqF(re, ToF(md * cosNext))) | BitsM(EqF(im, ToF(md * sinNext))) << kLanes;
    rest &= ~(paired & same);
  }
  return rest;
}

// libm's products for the lanes ScaledCosSin left (`rest`), of the lanes' m and phase into re and im,
// kLanes consecutive floats each: the same (float)(m * cos(p)) and (float)(m * sin(p)).
inline void LibmProducts(int rest, const float* m, const float* phase, float* re, float* im) {
  for (int l = 0; l < kLanes; l++) {
    if (!(rest >> l & 1) && !(rest >> (kLanes + l) & 1)) continue;
    const double md = (double)m[l], p = (double)phase[l];
    if (rest >> l & 1) re[l] = (float)(md * std::cos(p));
    if (rest >> (kLanes + l) & 1) im[l] = (float)(md * std::sin(p));
  }
}

ZK_ENTRY void Synthesize(const Plan& p, Chunk& c, int group, int worker, bool keepZeroSigns) {
  constexpr int L = kLanes;
  const int32_t n = p.n, stride = c.stride, f0 = group * L;
  float* re = c.work + (size_t)worker * (size_t)c.workSize;
  float* im = re + (size_t)n * L;
  // Bins with lanes whose cosine or sine the vector kernel left to libm: bin, then the lanes' bits.
  int32_t* undecided = c.undecided + (size_t)worker * 2 * (size_t)p.bins;
  int undecidedCount = 0;
  for (int32_t m = 0; m < n; m++) {
    StoreF(re + (size_t)m * L, ZeroF());
    StoreF(im + (size_t)m * L, ZeroF());
  }
  for (int32_t k = 0; k < p.bins; k++) {
    const VF m = LoadF(c.synMagn + (size_t)k * stride + f0);
    const VF phase = LoadF(c.sum + (size_t)k * stride + f0);
    // A lane without magnitude and with a finite phase stays at +0 (see velPitchShift.cpp).
    const MF skip = keepZeroSigns ? NoneM() : AndM(EqF(m, ZeroF()), IsFiniteF(phase));
    if (AllM(skip)) continue;
    VF reV, imV;
    const int rest = ScaledCosSin(ToD2(m), ToD2(phase), NotM(skip), reV, imV);
    undecided[2 * undecidedCount] = k;
    undecided[2 * undecidedCount + 1] = rest;
    undecidedCount += rest != 0;
    StoreF(re + (size_t)p.rev[k] * L, SelectF(skip, ZeroF(), reV));
    StoreF(im + (size_t)p.rev[k] * L, SelectF(skip, ZeroF(), imV));
  }
  // libm's products for those lanes, away from the vector loop (a call there costs the loop its
  // registers).
  for (int i = 0; i < undecidedCount; i++) {
    const size_t row = (size_t)undecided[2 * i] * stride + f0, at = (size_t)p.rev[undecided[2 * i]] * L;
    LibmProducts(undecided[2 * i + 1], c.synMagn + row, c.sum + row, re + at, im + at);
  }
  Transform(re, im, n, p.stages, p.invRe, p.invIm, true);
  for (int32_t k0 = 0; k0 < n; k0 += L) {
    VF rows[L];
    for (int l = 0; l < L; l++) rows[l] = LoadF(re + (size_t)(k0 + l) * L);
    Transpose(rows);
    for (int l = 0; l < L; l++) StoreF(c.frameOut + (size_t)(f0 + l) * n + k0, rows[l]);
  }
}

ZK VF OverlapAddStep(VF accum, const float* window2, const float* frameOut) {
  return ToF(ToD2(accum) + ToD2(LoadF(window2)) * ToD2(LoadF(frameOut)));
}

ZK VF OverlapAddStep(const float* accum, const float* window2, const float* frameOut) {
  return OverlapAddStep(LoadF(accum), window2, frameOut);
}

ZK_ENTRY bool OverlapAdd(const Plan& p, const float* frameOut, float* accum, float* hop) {
  constexpr int L = kLanes;
  const int32_t n = p.n, step = p.step;
  MF negativeZero = NoneM();
  for (int32_t k = 0; k < step; k += L) StoreF(hop + k, OverlapAddStep(accum + k, p.window2 + k, frameOut + k));
  // Each entry moves down by step after its update; reads stay ahead of writes (step >= kLanes).
  for (int32_t k = step; k < n; k += L) {
    const VF v = OverlapAddStep(accum + k, p.window2 + k, frameOut + k);
    StoreF(accum + k - step, v);
    negativeZero = OrM(negativeZero, IsNegZeroF(v));
  }
  for (int32_t k = n; k < n + step; k += L) {
    const VF v = LoadF(accum + k);
    StoreF(accum + k - step, v);
    negativeZero = OrM(negativeZero, IsNegZeroF(v));
  }
  return AnyM(negativeZero);
}

// Hop h's samples, each from its start value through the frames that overlap it, in frame order: the
// additions OverlapAdd makes frame after frame, the same operations on the same operands.
ZK_ENTRY int OverlapAddHops(const Plan& p, const OverlapHops& o, int first, int end) {
  constexpr int L = kLanes;
  const int32_t n = p.n, step = p.step, over = n / step;
  MF between = NoneM(), after = NoneM();
  for (int hop = first; hop < end; hop++) {
    const int g0 = hop - over + 1 > 0 ? hop - over + 1 : 0;
    const int g1 = hop < o.frames ? hop : o.frames - 1;
    float* out = hop < o.frames - 1 ? o.hops + (size_t)hop * step
                 : hop == o.frames - 1 ? o.lastHop
                                       : o.state + (size_t)(hop - o.frames) * step;
    const float* start = hop < over ? o.start + (size_t)hop * step : o.zero;
    for (int32_t j = 0; j < step; j += L) {
      VF v = LoadF(start + j);
      for (int g = g0; g < g1; g++) {
        const size_t k = (size_t)(hop - g) * step + j;
        v = OverlapAddStep(v, p.window2 + k, o.frameOut + (size_t)g * n + k);
        between = OrM(between, IsNegZeroF(v));
      }
      const size_t k = (size_t)(hop - g1) * step + j;
      v = OverlapAddStep(v, p.window2 + k, o.frameOut + (size_t)g1 * n + k);
      StoreF(out + j, v);
      if (hop >= o.frames) after = OrM(after, IsNegZeroF(v));
    }
  }
  return (AnyM(between) ? kNegativeZeroBetween : 0) | (AnyM(after) ? kNegativeZeroAfter : 0);
}

// ScaledCosSin over arrays, libm for what it leaves, as Synthesize does (for the tests and benchmarks).
ZK_ENTRY int ScaledCosSinArray(const float* m, const float* x, int count, float* re, float* im) {
  constexpr int L = kLanes;
  int fallbacks = 0;
  int i = 0;
  for (; i + L <= count; i += L) {
    VF reV, imV;
    const int rest = ScaledCosSin(ToD2(LoadF(m + i)), ToD2(LoadF(x + i)), NotM(NoneM()), reV, imV);
    StoreF(re + i, reV);
    StoreF(im + i, imV);
    LibmProducts(rest, m + i, x + i, re + i, im + i);
    for (int l = 0; l < L; l++) fallbacks += (rest >> l & 1) | (rest >> (L + l) & 1);
  }
  for (; i < count; i++) {
    const double md = (double)m[i], p = (double)x[i];
    re[i] = (float)(md * std::cos(p));
    im[i] = (float)(md * std::sin(p));
    fallbacks++;
  }
  return fallbacks;
}
