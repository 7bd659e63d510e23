#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fft/fft_manager.h"
#include "fixtures/dft_reference.h"
#include "unfold/unfold_filter.h"

namespace {

// The filter course by course as written: mirror, fft_line forward,
// multiply every bin, fft_line backward, keep the first T frames.
std::vector<ComplexD> course_by_course(const std::vector<ComplexD> &a, const UnfoldSizes &sz,
                                       const float *filt) {
  const int T = sz.T, nt = 2 * T - 2;
  const long long P = static_cast<long long>(sz.D0) * sz.D1 * sz.S;
  std::vector<ComplexD> out = a, line(nt), work(nt);
  FftManager m{};
  fft_manager_init(&m);
  for (int c = 0; c < sz.C; ++c)
    for (long long p = 0; p < P; ++p) {
      ComplexD *coil = &out[static_cast<std::size_t>(c) * T * P];
      for (int t = 0; t < nt; ++t) line[t] = coil[(t < T ? t : 2 * T - t - 2) * P + p];
      FftLine fwd{'f', line.data(), nt, work.data(), 0, &m};
      fft_line(&fwd);
      for (int j = 0; j < nt; ++j) {
        line[j].re *= static_cast<double>(filt[j]);
        line[j].im *= static_cast<double>(filt[j]);
      }
      FftLine bwd{'b', line.data(), nt, work.data(), 0, &m};
      fft_line(&bwd);
      for (int t = 0; t < T; ++t) coil[t * P + p] = line[t];
    }
  fft_manager_post(&m);
  return out;
}

// Lane blocks of neighbouring points give every course the bits of its own
// transforms: KISS FFT (T = 20, 2T-2 = 2*19), power-of-two (T = 33) and
// chirp-z (T = 200, 2*199) lengths, point counts that leave a partial
// block, several coils and slices, each filter type.
TEST(UnfoldFilter, EveryCourseHasTheBitsOfItsOwnTransforms) {
  struct Case {
    UnfoldSizes sz;
    char type;
  } cases[] = {{{3, 5, 1, 20, 2}, 'h'},
               {{4, 4, 2, 33, 1}, 'l'},
               {{5, 3, 1, 200, 2}, 'm'},
               {{1, 1, 1, 5, 1}, 'h'},
               {{17, 1, 1, 7, 1}, 'h'}};
  for (const Case &c : cases) {
    const int nt = 2 * c.sz.T - 2;
    ASSERT_LE(unfold_band_length(nt, 0.3f), nt);
    std::vector<float> filt(nt);
    unfold_design(nt, 0.3f, c.type, filt.data());
    const int n = c.sz.D0 * c.sz.D1 * c.sz.S * c.sz.T * c.sz.C;
    std::vector<ComplexD> a = test_signal(n, c.sz.T);
    std::vector<ComplexD> want = course_by_course(a, c.sz, filt.data());
    ASSERT_EQ(unfold_filter_series(a.data(), &c.sz, filt.data()), 0);
    EXPECT_EQ(std::memcmp(a.data(), want.data(), n * sizeof(ComplexD)), 0) << "T " << c.sz.T;
  }
}

}  // namespace
