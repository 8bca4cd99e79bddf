// The band-pass pieces of BandPassLanes.h, written once for every path. Included inside the path's
// namespace after its types and operations:
//   kWidth (doubles per vector); VD; ZK (helpers) and ZK_ENTRY (the entry points) attributes;
//   LoadD/StoreD/SetD, + - * / on VD, MinD/MaxD, Pcm4ToD(pointer to 4 samples) -> the first kWidth...
//   (see each path), Transpose(VD rows[kWidth]) in place.
//
// A lane's expressions are SrcBandPassStep's, operand for operand, in the same order and precision.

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
  for (; i < count; ++i) {
    const short s = static_cast<short>(static_cast<unsigned short>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
    out[i] = PcmToSample(s) * gain;
  }
}

ZK_ENTRY void RunLanes(const SrcBandPassFilter& filter, SrcBandPassFilter* states, double* x) {
  constexpr int kGroups = kBandPassLanes / kWidth;
  const SrcBandPassSection& hp = filter.highPass;
  const SrcBandPassSection& lp = filter.lowPass;
  const VD ha0 = SetD(hp.a0), ha1 = SetD(hp.a1), hb1 = SetD(hp.b1), hb2 = SetD(hp.b2);
  const VD la0 = SetD(lp.a0), la1 = SetD(lp.a1), lb1 = SetD(lp.b1), lb2 = SetD(lp.b2);

  // History, lane l of group g in lane l of vector g. The low-pass section's inputs are the high-pass
  // section's outputs, so its x1, x2 are the high-pass y1, y2 (SrcBandPassRun checks that they are).
  struct History { VD hx1, hx2, hy1, hy2, ly1, ly2; } h[kGroups];
  for (int g = 0; g < kGroups; ++g) {
    alignas(32) double v[6][kWidth];
    for (int l = 0; l < kWidth; ++l) {
      const SrcBandPassFilter& s = states[g * kWidth + l];
      v[0][l] = s.highPass.x1, v[1][l] = s.highPass.x2, v[2][l] = s.highPass.y1, v[3][l] = s.highPass.y2;
      v[4][l] = s.lowPass.y1, v[5][l] = s.lowPass.y2;
    }
    h[g] = {LoadD(v[0]), LoadD(v[1]), LoadD(v[2]), LoadD(v[3]), LoadD(v[4]), LoadD(v[5])};
  }

  // kWidth samples of every lane at a time: turned so that a vector holds one sample of each lane of
  // its group, stepped, turned back.
  for (int i = 0; i < kBandPassPiece; i += kWidth) {
    for (int g = 0; g < kGroups; ++g) {
      History& s = h[g];
      VD column[kWidth];
      for (int l = 0; l < kWidth; ++l) column[l] = LoadD(x + (g * kWidth + l) * kBandPassPiece + i);
      Transpose(column);
      VD hx1 = s.hx1, hx2 = s.hx2, hy1 = s.hy1, hy2 = s.hy2, ly1 = s.ly1, ly2 = s.ly2;
      for (int k = 0; k < kWidth; ++k) {
        const VD in = column[k];
        const VD y = ha0 * in + ha1 * hx1 + ha0 * hx2 - hb1 * hy1 - hb2 * hy2;
        const VD z = la0 * y + la1 * hy1 + la0 * hy2 - lb1 * ly1 - lb2 * ly2;
        hx2 = hx1, hx1 = in, hy2 = hy1, hy1 = y, ly2 = ly1, ly1 = z;
        column[k] = z;
      }
      s = {hx1, hx2, hy1, hy2, ly1, ly2};
      Transpose(column);
      for (int l = 0; l < kWidth; ++l) StoreD(x + (g * kWidth + l) * kBandPassPiece + i, column[l]);
    }
  }

  for (int g = 0; g < kGroups; ++g) {
    alignas(32) double v[6][kWidth];
    StoreD(v[0], h[g].hx1), StoreD(v[1], h[g].hx2), StoreD(v[2], h[g].hy1), StoreD(v[3], h[g].hy2);
    StoreD(v[4], h[g].ly1), StoreD(v[5], h[g].ly2);
    for (int l = 0; l < kWidth; ++l) {
      SrcBandPassFilter& s = states[g * kWidth + l];
      s.highPass.x1 = v[0][l], s.highPass.x2 = v[1][l], s.highPass.y1 = v[2][l], s.highPass.y2 = v[3][l];
      s.lowPass.x1 = v[2][l], s.lowPass.x2 = v[3][l], s.lowPass.y1 = v[4][l], s.lowPass.y2 = v[5][l];
    }
  }
}
