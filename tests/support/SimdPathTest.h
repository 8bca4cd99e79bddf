#pragma once
// A test case run once for each instruction-set path (scalar, SSE2, AVX2): the path is forced for the
// case (the choice is process-wide) and put back afterwards; a path this processor lacks is skipped
// with a message. Instantiate with ::testing::Values(SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2).

#include <gtest/gtest.h>

#include <ostream>

#include "effects/dsp/SimdPath.h"

inline void PrintTo(SimdPath path, std::ostream* os) { *os << SimdPathName(path); }

class SimdPathTest : public ::testing::TestWithParam<SimdPath> {
 protected:
  void SetUp() override {
    before_ = ActiveSimdPath();
    if (SetSimdPath(GetParam()) != GetParam()) {
      SetSimdPath(before_);
      GTEST_SKIP() << "this processor has no " << SimdPathName(GetParam());
    }
  }
  void TearDown() override { SetSimdPath(before_); }

 private:
  SimdPath before_ = SimdPath::Scalar;
};
