// The eight-float vectors of the pitch shifter's AVX2 and AVX-512 stages (their floats are AVX2 on
// both paths; they differ in the width of their double vectors): the types VF, MF (lane masks), VI
// and their operations, for PitchKernels.inl. Included inside the path's namespace after its ZK
// attribute macro, which carries the path's target.

constexpr int kLanes = 8;

struct VF { __m256 v; };
struct MF { __m256 v; };
struct VI { __m256i v; };
ZK VF LoadF(const float* p) { return {_mm256_loadu_ps(p)}; }
ZK void StoreF(float* p, VF a) { _mm256_storeu_ps(p, a.v); }
ZK VF SetF(float x) { return {_mm256_set1_ps(x)}; }
ZK VF ZeroF() { return {_mm256_setzero_ps()}; }
ZK VF operator+(VF a, VF b) { return {_mm256_add_ps(a.v, b.v)}; }
ZK VF operator-(VF a, VF b) { return {_mm256_sub_ps(a.v, b.v)}; }
ZK VF operator*(VF a, VF b) { return {_mm256_mul_ps(a.v, b.v)}; }
ZK VF operator/(VF a, VF b) { return {_mm256_div_ps(a.v, b.v)}; }
ZK VF AbsF(VF a) { return {_mm256_and_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)))}; }
ZK MF GeF(VF a, VF b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)}; }
ZK MF LtF(VF a, VF b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
ZK MF EqF(VF a, VF b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
ZK MF NoneM() { return {_mm256_setzero_ps()}; }
ZK MF AndM(MF a, MF b) { return {_mm256_and_ps(a.v, b.v)}; }
ZK MF OrM(MF a, MF b) { return {_mm256_or_ps(a.v, b.v)}; }
ZK MF NotM(MF a) { return {_mm256_xor_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(-1)))}; }
ZK bool AllM(MF a) { return _mm256_movemask_ps(a.v) == 0xFF; }
ZK bool AnyM(MF a) { return _mm256_movemask_ps(a.v) != 0; }
ZK int BitsM(MF a) { return _mm256_movemask_ps(a.v); }
ZK VF SelectF(MF m, VF yes, VF no) { return {_mm256_blendv_ps(no.v, yes.v, m.v)}; }
ZK VF FlipSignF(VF a, MF m) {
  return {_mm256_xor_ps(a.v, _mm256_and_ps(m.v, _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN))))};
}
ZK MF IsFiniteF(VF a) { return {_mm256_cmp_ps(AbsF(a).v, _mm256_set1_ps(INFINITY), _CMP_LT_OQ)}; }
ZK MF IsNegZeroF(VF a) {
  return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_castps_si256(a.v), _mm256_set1_epi32(INT32_MIN)))};
}
ZK VI BitsI(VF a) { return {_mm256_castps_si256(a.v)}; }
ZK VF FloatI(VI a) { return {_mm256_castsi256_ps(a.v)}; }
ZK VI SetI(int32_t x) { return {_mm256_set1_epi32(x)}; }
ZK VI SubI(VI a, VI b) { return {_mm256_sub_epi32(a.v, b.v)}; }
ZK VI SraI1(VI a) { return {_mm256_srai_epi32(a.v, 1)}; }

ZK void Transpose(VF* r) {
  const __m256 t0 = _mm256_unpacklo_ps(r[0].v, r[1].v), t1 = _mm256_unpackhi_ps(r[0].v, r[1].v);
  const __m256 t2 = _mm256_unpacklo_ps(r[2].v, r[3].v), t3 = _mm256_unpackhi_ps(r[2].v, r[3].v);
  const __m256 t4 = _mm256_unpacklo_ps(r[4].v, r[5].v), t5 = _mm256_unpackhi_ps(r[4].v, r[5].v);
  const __m256 t6 = _mm256_unpacklo_ps(r[6].v, r[7].v), t7 = _mm256_unpackhi_ps(r[6].v, r[7].v);
  const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r[0].v = _mm256_permute2f128_ps(u0, u4, 0x20);
  r[1].v = _mm256_permute2f128_ps(u1, u5, 0x20);
  r[2].v = _mm256_permute2f128_ps(u2, u6, 0x20);
  r[3].v = _mm256_permute2f128_ps(u3, u7, 0x20);
  r[4].v = _mm256_permute2f128_ps(u0, u4, 0x31);
  r[5].v = _mm256_permute2f128_ps(u1, u5, 0x31);
  r[6].v = _mm256_permute2f128_ps(u2, u6, 0x31);
  r[7].v = _mm256_permute2f128_ps(u3, u7, 0x31);
}
