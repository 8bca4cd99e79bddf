// The band-pass pieces of BandPassLanes.h, written once for every path. Included inside the path's
// namespace after its types and operations:
//   kWidth (doubles per vector); VD; ZK (helpers) and ZK_ENTRY (the entry points) attributes;
//   LoadD/StoreD/SetD, + - * / on VD, MinD/MaxD, PcmToD(kWidth 16-bit samples) as doubles,
//   Transpose(VD rows[kWidth]) in place.
//
// A lane's expressions are SrcBandPassStep's, operand for operand, in the same order and precision;
// the high-pass section's sum is only split where its first three terms end, which needs no output.

static_assert(kBandPassLanes % kWidth == 0, "whole vectors of lanes");
static_assert(kBandPassPiece % kWidth == 0, "whole vectors of samples");

ZK_ENTRY void Convert(const unsigned char* pcm, double gain, int count, double* out) {
  const VD scale = SetD(32767.0), one = SetD(1.0), minusOne = SetD(-1.0), g = SetD(gain);
  int i = 0;
  for (; i + kWidth <= count; i += kWidth) {
    VD v = PcmToD(pcm + 2 * i) / scale;
    v = MaxD(MinD(v, one), minusOne);  // never NaN: min and max act as PcmToSample's two tests
    StoreD(out + i, v * g);
  }
  for (; i < count; ++i) out[i] = BandPassInput(pcm, i, gain);
}

ZK_ENTRY void RunLanes(const SrcBandPassFilter& filter, SrcBandPassFilter* states, double* x) {
  constexpr int kGroups = kBandPassLanes / kWidth;
  const SrcBandPassSection& hp = filter.highPass;
  const SrcBandPassSection& lp = filter.lowPass;

  // The high-pass section's feed-forward part (a0 x + a1 x1) + a0 x2 needs no output: it goes first, for
  // every sample of every piece, in place, from the last sample down (each needs the inputs below it).
  // A piece's first two take x1, x2 from its lane's history. Each piece's last two inputs are the
  // history it leaves.
  double lastInputs[kBandPassLanes][2];
  {
    const VD a0 = SetD(hp.a0), a1 = SetD(hp.a1);
    for (int j = 0; j < kBandPassLanes; ++j) {
      double* p = x + j * kBandPassPiece;
      lastInputs[j][0] = p[kBandPassPiece - 1], lastInputs[j][1] = p[kBandPassPiece - 2];
      for (int i = kBandPassPiece - kWidth; i >= kWidth; i -= kWidth)
        StoreD(p + i, a0 * LoadD(p + i) + a1 * LoadD(p + i - 1) + a0 * LoadD(p + i - 2));
      const double x1 = states[j].highPass.x1, x2 = states[j].highPass.x2;
      for (int i = kWidth - 1; i >= 0; --i) {
        const double before1 = i >= 1 ? p[i - 1] : x1, before2 = i >= 2 ? p[i - 2] : i == 1 ? x1 : x2;
        p[i] = hp.a0 * p[i] + hp.a1 * before1 + hp.a0 * before2;
      }
    }
  }

  // Then the rest of both sections, sample after sample in every lane. The low-pass section's inputs
  // are the high-pass section's outputs, so its x1, x2 are the high-pass y1, y2 (SrcBandPassRun checks
  // that they are); the history in registers is the outputs', lane l of group g in lane l of vector g.
  const VD hb1 = SetD(hp.b1), hb2 = SetD(hp.b2);
  const VD la0 = SetD(lp.a0), la1 = SetD(lp.a1), lb1 = SetD(lp.b1), lb2 = SetD(lp.b2);
  struct History { VD hy1, hy2, ly1, ly2; } h[kGroups];
  for (int g = 0; g < kGroups; ++g) {
    alignas(32) double v[4][kWidth];
    for (int l = 0; l < kWidth; ++l) {
      const SrcBandPassFilter& s = states[g * kWidth + l];
      v[0][l] = s.highPass.y1, v[1][l] = s.highPass.y2, v[2][l] = s.lowPass.y1, v[3][l] = s.lowPass.y2;
    }
    h[g] = {LoadD(v[0]), LoadD(v[1]), LoadD(v[2]), LoadD(v[3])};
  }

  // kWidth samples of every lane at a time: turned so that a vector holds one sample of each lane of
  // its group, stepped, turned back.
  for (int i = 0; i < kBandPassPiece; i += kWidth) {
    for (int g = 0; g < kGroups; ++g) {
      VD column[kWidth];
      for (int l = 0; l < kWidth; ++l) column[l] = LoadD(x + (g * kWidth + l) * kBandPassPiece + i);
      Transpose(column);
      VD hy1 = h[g].hy1, hy2 = h[g].hy2, ly1 = h[g].ly1, ly2 = h[g].ly2;
      for (int k = 0; k < kWidth; ++k) {
        const VD y = column[k] - hb1 * hy1 - hb2 * hy2;
        const VD z = la0 * y + la1 * hy1 + la0 * hy2 - lb1 * ly1 - lb2 * ly2;
        hy2 = hy1, hy1 = y, ly2 = ly1, ly1 = z;
        column[k] = z;
      }
      h[g] = {hy1, hy2, ly1, ly2};
      Transpose(column);
      for (int l = 0; l < kWidth; ++l) StoreD(x + (g * kWidth + l) * kBandPassPiece + i, column[l]);
    }
  }

  for (int g = 0; g < kGroups; ++g) {
    alignas(32) double v[4][kWidth];
    StoreD(v[0], h[g].hy1), StoreD(v[1], h[g].hy2), StoreD(v[2], h[g].ly1), StoreD(v[3], h[g].ly2);
    for (int l = 0; l < kWidth; ++l) {
      SrcBandPassFilter& s = states[g * kWidth + l];
      s.highPass.x1 = lastInputs[g * kWidth + l][0], s.highPass.x2 = lastInputs[g * kWidth + l][1];
      s.highPass.y1 = v[0][l], s.highPass.y2 = v[1][l];
      s.lowPass.x1 = v[0][l], s.lowPass.x2 = v[1][l], s.lowPass.y1 = v[2][l], s.lowPass.y2 = v[3][l];
    }
  }
}
