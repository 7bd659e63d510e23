#include "fft/fft_slices.h"

#include <cstring>

#include "kiss_fft.h"

namespace {

// Rows gathered per block of a chirp-z pass along the second dimension:
// each column contributes this many consecutive values, whole cache lines.
constexpr int kBlock = 8;

// Along the second dimension: neighbouring rows are the lanes, a panel of
// kSlicePanel blocks at a time, so that each column is visited once per
// kSlicePanel * kFftLanes rows: the columns lie far apart, each visit a new
// page that the hardware does not fetch ahead.
void kiss_along_cols(KissLanes *k, int rows, ComplexD *data, FftLanePoint *panel) {
  const int cols = k->n, lines = kSlicePanel * kFftLanes;
  for (int r0 = 0; r0 < rows; r0 += lines) {
    const int count = rows - r0 < lines ? rows - r0 : lines;
    kiss_lanes_load_panel(k, data + r0, rows, count, panel);
    for (int b = 0; b * kFftLanes < count; ++b)
      kiss_lanes_stages(k, panel + static_cast<std::size_t>(b) * cols);
    kiss_lanes_store_panel(k, panel, count, data + r0, rows);
  }
}

// Along the first dimension: kFftLanes adjacent columns are the lanes.
void kiss_along_rows(KissLanes *k, int rows, int cols, ComplexD *data) {
  const long long stride = rows;
  for (int c0 = 0; c0 < cols; c0 += kFftLanes) {
    const int nb = cols - c0 < kFftLanes ? cols - c0 : kFftLanes;
    ComplexD *first = data + c0 * stride;
    kiss_lanes_run(k, first, 1, stride, first, 1, stride, nb);
  }
}

void chirp_along_cols(ChirpPlan *c, int rows, int cols, ComplexD *data, ComplexD *scratch) {
  const long long stride = rows;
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
      chirp_run(c, gathered + static_cast<std::size_t>(b) * cols,
                done + static_cast<std::size_t>(b) * cols);
    for (int j = 0; j < cols; ++j) {
      ComplexD *dst = data + r0 + j * stride;
      for (int b = 0; b < nb; ++b) dst[b] = done[static_cast<std::size_t>(b) * cols + j];
    }
  }
}

void chirp_along_rows(ChirpPlan *c, int rows, int cols, ComplexD *data, ComplexD *scratch) {
  const long long stride = rows;
  ComplexD *line = scratch + 2 * static_cast<std::size_t>(rows < kBlock ? rows : kBlock) * cols;
  for (int j = 0; j < cols; ++j) {
    ComplexD *col = data + j * stride;
    chirp_run(c, col, line);
    std::memcpy(col, line, static_cast<std::size_t>(rows) * sizeof(ComplexD));
  }
}

}  // namespace

std::size_t fft_slice_scratch(int rows, int cols) {
  const int b = rows < kBlock ? rows : kBlock;
  const std::size_t chirp = 2 * static_cast<std::size_t>(b) * cols + static_cast<std::size_t>(rows);
  const std::size_t single = 2 * static_cast<std::size_t>(rows > cols ? rows : cols);
  return chirp > single ? chirp : single;
}

std::size_t fft_slice_panel(int rows, int cols) {
  const std::size_t kiss = static_cast<std::size_t>(kSlicePanel) * cols;
  return kiss > static_cast<std::size_t>(rows) ? kiss : static_cast<std::size_t>(rows);
}

// A few lines of `n` values `stride` apart, `step` apart from one another,
// one at a time on KISS FFT.
void single_lines(kiss_fft_state *cfg, int n, long long stride, int lines, long long step,
                  ComplexD *data, ComplexD *scratch) {
  ComplexD *in = scratch, *out = scratch + n;
  for (int i = 0; i < lines; ++i) {
    ComplexD *first = data + i * step;
    for (int j = 0; j < n; ++j) in[j] = first[j * stride];
    kiss_fft(cfg, reinterpret_cast<const kiss_fft_cpx *>(in),
             reinterpret_cast<kiss_fft_cpx *>(out));
    for (int j = 0; j < n; ++j) first[j * stride] = out[j];
  }
}

// A chirp-z pass of `lines` lines of n points, kFftLanes lines per lane
// block: point j of line i at data[j * point_stride + i * lane_stride].
// When the plan's lane scratch cannot be had, a block's lines run one at a
// time through `line` (n values): the same bits either way.
void chirp_lanes(ChirpPlan *c, int n, int lines, long long point_stride, long long lane_stride,
                 ComplexD *data, FftLanePoint *block, ComplexD *line) {
  for (int i = 0; i < lines; i += kFftLanes) {
    const int lanes = lines - i < kFftLanes ? lines - i : kFftLanes;
    ComplexD *first = data + i * lane_stride;
    fft_lanes_load(first, point_stride, lane_stride, n, lanes, block);
    if (chirp_run_lanes(c, block) == 0) {
      fft_lanes_store(block, n, lanes, first, point_stride, lane_stride);
      continue;
    }
    for (int l = 0; l < lanes; ++l) {
      ComplexD *p = first + l * lane_stride;
      for (int k = 0; k < n; ++k) line[k] = p[k * point_stride];
      chirp_run(c, line, line);
      for (int k = 0; k < n; ++k) p[k * point_stride] = line[k];
    }
  }
}

void fft_slice_run(const FftAxis *along_rows, const FftAxis *along_cols, int rows, int cols,
                   ComplexD *data, ComplexD *scratch, FftLanePoint *panel) {
  if (along_cols->single != nullptr && rows < kSliceFewLines)
    single_lines(along_cols->single, cols, rows, rows, 1, data, scratch);
  else if (along_cols->kiss != nullptr)
    kiss_along_cols(along_cols->kiss, rows, data, panel);
  else if (along_cols->chirp != nullptr && panel != nullptr && rows >= kSliceFewLines)
    chirp_lanes(along_cols->chirp, cols, rows, rows, 1, data, panel, scratch);
  else if (along_cols->chirp != nullptr)
    chirp_along_cols(along_cols->chirp, rows, cols, data, scratch);
  if (along_rows->single != nullptr && cols < kSliceFewLines)
    single_lines(along_rows->single, rows, 1, cols, rows, data, scratch);
  else if (along_rows->kiss != nullptr)
    kiss_along_rows(along_rows->kiss, rows, cols, data);
  else if (along_rows->chirp != nullptr && panel != nullptr && cols >= kSliceFewLines)
    chirp_lanes(along_rows->chirp, rows, cols, 1, rows, data, panel, scratch);
  else if (along_rows->chirp != nullptr)
    chirp_along_rows(along_rows->chirp, rows, cols, data, scratch);
}
