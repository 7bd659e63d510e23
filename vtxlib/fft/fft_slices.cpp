#include "fft/fft_slices.h"

#include <cstring>

#include "kiss_fft.h"

namespace {

// Rows gathered per block of the pass along the second dimension: each
// column contributes this many consecutive values, whole cache lines.
constexpr int kBlock = 8;

bool axis_active(const FftAxis *a) {
  return a->kiss != nullptr || a->chirp != nullptr;
}

// n values from in to out, which must differ.
void axis_run(const FftAxis *a, const ComplexD *in, ComplexD *out) {
  if (a->chirp != nullptr)
    chirp_run(a->chirp, in, out);
  else
    kiss_fft(a->kiss, reinterpret_cast<const kiss_fft_cpx *>(in),
             reinterpret_cast<kiss_fft_cpx *>(out));
}

}  // namespace

std::size_t fft_slice_scratch(int rows, int cols) {
  const int b = rows < kBlock ? rows : kBlock;
  return 2 * static_cast<std::size_t>(b) * cols + static_cast<std::size_t>(rows);
}

void fft_slice_run(const FftAxis *along_rows, const FftAxis *along_cols, int rows, int cols,
                   ComplexD *data, ComplexD *scratch) {
  const long long stride = rows;
  if (axis_active(along_cols)) {
    const int block = rows < kBlock ? rows : kBlock;
    ComplexD *gathered = scratch;
    ComplexD *done = scratch + static_cast<std::size_t>(block) * cols;
    for (int r0 = 0; r0 < rows; r0 += block) {
      const int nb = rows - r0 < block ? rows - r0 : block;
      for (int j = 0; j < cols; ++j) {
        const ComplexD *src = data + r0 + j * stride;
        for (int b = 0; b < nb; ++b) gathered[static_cast<std::size_t>(b) * cols + j] = src[b];
      }
      for (int b = 0; b < nb; ++b)
        axis_run(along_cols, gathered + static_cast<std::size_t>(b) * cols,
                 done + static_cast<std::size_t>(b) * cols);
      for (int j = 0; j < cols; ++j) {
        ComplexD *dst = data + r0 + j * stride;
        for (int b = 0; b < nb; ++b) dst[b] = done[static_cast<std::size_t>(b) * cols + j];
      }
    }
  }
  if (axis_active(along_rows)) {
    ComplexD *line = scratch + 2 * static_cast<std::size_t>(rows < kBlock ? rows : kBlock) * cols;
    for (int j = 0; j < cols; ++j) {
      ComplexD *col = data + j * stride;
      axis_run(along_rows, col, line);
      std::memcpy(col, line, static_cast<std::size_t>(rows) * sizeof(ComplexD));
    }
  }
}
