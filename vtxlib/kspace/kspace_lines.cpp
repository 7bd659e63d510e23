#include "kspace/kspace_lines.h"

#include <cstdio>

#include "vtx_alloc.h"

namespace {

// fft_line on `count` lines of n values, kFftLanes at a time on one lane
// block: point j of line i at base[j * point_stride + i * lane_stride]. The
// half swaps are done while gathering and scattering, the 1/n of a backward
// transform on the block, with fft_line's own operations, so every line has
// the bits fft_line gives it. 0; -1 when the transform is refused (the lines
// keep their values).
int centred_lines(FftManager *m, int n, char dir, int shift, ComplexD *base, long long point_stride,
                  long long lane_stride, long long count, FftLanePoint *block) {
  const int h = shift ? n / 2 : 0;
  const double scale = dir == 'b' ? static_cast<double>(n) : 1.0;
  for (long long i = 0; i < count; i += kFftLanes) {
    const int lanes = static_cast<int>(count - i < kFftLanes ? count - i : kFftLanes);
    ComplexD *first = base + i * lane_stride;
    // origin from index h to 0
    fft_lanes_load(first + h * point_stride, point_stride, lane_stride, n - h, lanes, block);
    fft_lanes_load(first, point_stride, lane_stride, h, lanes, block + (n - h));
    if (fft_lane_block(m, n, dir, block, lanes) != 0) return -1;
    fft_lanes_divide(block, n, scale);
    // zero frequency back to index h
    fft_lanes_store(block, n - h, lanes, first + h * point_stride, point_stride, lane_stride);
    fft_lanes_store(block + (n - h), h, lanes, first, point_stride, lane_stride);
  }
  return 0;
}

// A lane block of n points, or null after a message.
FftLanePoint *scratch_block(const char *who, int n) {
  FftLanePoint *b = fft_lanes_alloc(n);
  if (b == nullptr) std::fprintf(stderr, "%s: could not allocate the scratch line\n", who);
  return b;
}

}  // namespace

int fft_lines_dim1(int a, int b, int c, int d, char dir, FftManager *m, int shift, ComplexD *data) {
  if (a < 1 || b < 1 || c < 1 || d < 1) return 0;
  FftLanePoint *block = scratch_block("fft_lines_dim1", d);
  if (block == nullptr) return -1;
  const long long lines = static_cast<long long>(a) * b * c;
  const int result = centred_lines(m, d, dir, shift, data, 1, d, lines, block);
  fft_lanes_free(block);
  return result;
}

int fft_lines_dim2(int a, int b, int n, int length, int columns, char dir, FftManager *m, int shift,
                   ComplexD *data) {
  if (a < 1 || b < 1 || n < 1 || length < 1 || columns < 1) return 0;
  FftLanePoint *block = scratch_block("fft_lines_dim2", length);
  if (block == nullptr) return -1;
  const long long slices = static_cast<long long>(a) * b * n;
  const long long slice_size = static_cast<long long>(length) * columns;
  int result = 0;
  // a column's values lie `columns` apart, neighbouring columns side by side
  for (long long s = 0; s < slices && result == 0; ++s)
    result =
        centred_lines(m, length, dir, shift, data + s * slice_size, columns, 1, columns, block);
  fft_lanes_free(block);
  return result;
}
