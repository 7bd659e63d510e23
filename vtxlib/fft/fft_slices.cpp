#include "fft/fft_slices.h"

#include <cstring>

#include "kiss_fft.h"

namespace {

// Rows gathered per block of a chirp-z pass along the second dimension:
// each column contributes this many consecutive values, whole cache lines.
constexpr int kBlock = 8;

// One pass over a slice: lines read from src and their results stored to
// dst (src may be dst), each value divided by divisor unless it is 1.
struct Pass {
  const ComplexD *src;
  ComplexD *dst;
  double divisor;
};

inline ComplexD divided(ComplexD v, double d) {
  return d != 1.0 ? ComplexD{v.re / d, v.im / d} : v;
}

void divide_panel(FftLanePoint *panel, int count, int n, double d) {
  if (d == 1.0) return;
  for (int b = 0; b * kFftLanes < count; ++b)
    fft_lanes_divide(panel + static_cast<std::size_t>(b) * n, n, d);
}

// Along the second dimension: neighbouring rows are the lanes, a panel of
// kSlicePanel blocks at a time, so that each column is visited once per
// kSlicePanel * kFftLanes rows: the columns lie far apart, each visit a new
// page that the hardware does not fetch ahead.
void kiss_along_cols(KissLanes *k, int rows, const Pass &p, FftLanePoint *panel) {
  const int cols = k->n, lines = kSlicePanel * kFftLanes;
  for (int r0 = 0; r0 < rows; r0 += lines) {
    const int count = rows - r0 < lines ? rows - r0 : lines;
    kiss_lanes_load_panel(k, p.src + r0, rows, count, panel);
    for (int b = 0; b * kFftLanes < count; ++b)
      kiss_lanes_stages(k, panel + static_cast<std::size_t>(b) * cols);
    divide_panel(panel, count, cols, p.divisor);
    kiss_lanes_store_panel(k, panel, count, p.dst + r0, rows);
  }
}

// Along the first dimension: kFftLanes adjacent columns are the lanes.
void kiss_along_rows(KissLanes *k, int rows, int cols, const Pass &p) {
  const long long stride = rows;
  for (int c0 = 0; c0 < cols; c0 += kFftLanes) {
    const int nb = cols - c0 < kFftLanes ? cols - c0 : kFftLanes;
    kiss_lanes_run_divided(k, p.src + c0 * stride, 1, stride, p.dst + c0 * stride, 1, stride, nb,
                           p.divisor);
  }
}

void chirp_along_cols(ChirpPlan *c, int rows, int cols, const Pass &p, ComplexD *scratch) {
  const long long stride = rows;
  const int block = rows < kBlock ? rows : kBlock;
  ComplexD *gathered = scratch;
  ComplexD *done = scratch + static_cast<std::size_t>(block) * cols;
  for (int r0 = 0; r0 < rows; r0 += block) {
    const int nb = rows - r0 < block ? rows - r0 : block;
    for (int j = 0; j < cols; ++j) {
      const ComplexD *src = p.src + r0 + j * stride;
      for (int b = 0; b < nb; ++b) gathered[static_cast<std::size_t>(b) * cols + j] = src[b];
    }
    for (int b = 0; b < nb; ++b)
      chirp_run(c, gathered + static_cast<std::size_t>(b) * cols,
                done + static_cast<std::size_t>(b) * cols);
    for (int j = 0; j < cols; ++j) {
      ComplexD *dst = p.dst + r0 + j * stride;
      for (int b = 0; b < nb; ++b)
        dst[b] = divided(done[static_cast<std::size_t>(b) * cols + j], p.divisor);
    }
  }
}

void chirp_along_rows(ChirpPlan *c, int rows, int cols, const Pass &p, ComplexD *scratch) {
  const long long stride = rows;
  ComplexD *line = scratch + 2 * static_cast<std::size_t>(rows < kBlock ? rows : kBlock) * cols;
  for (int j = 0; j < cols; ++j) {
    chirp_run(c, p.src + j * stride, line);
    ComplexD *col = p.dst + j * stride;
    for (int k = 0; k < rows; ++k) col[k] = divided(line[k], p.divisor);
  }
}

// A few lines of `n` values `stride` apart, `step` apart from one another,
// one at a time on KISS FFT.
void single_lines(kiss_fft_state *cfg, int n, long long stride, int lines, long long step,
                  const Pass &p, ComplexD *scratch) {
  ComplexD *in = scratch, *out = scratch + n;
  for (int i = 0; i < lines; ++i) {
    const ComplexD *from = p.src + i * step;
    for (int j = 0; j < n; ++j) in[j] = from[j * stride];
    kiss_fft(cfg, reinterpret_cast<const kiss_fft_cpx *>(in),
             reinterpret_cast<kiss_fft_cpx *>(out));
    ComplexD *to = p.dst + i * step;
    for (int j = 0; j < n; ++j) to[j * stride] = divided(out[j], p.divisor);
  }
}

// A chirp-z pass of `lines` lines of n points, kFftLanes lines per lane
// block: point j of line i at [j * point_stride + i * lane_stride]. When
// the plan's lane scratch cannot be had, a block's lines run one at a time
// through `line` (n values): the same bits either way.
void chirp_lanes(ChirpPlan *c, int n, int lines, long long point_stride, long long lane_stride,
                 const Pass &p, FftLanePoint *block, ComplexD *line) {
  for (int i = 0; i < lines; i += kFftLanes) {
    const int lanes = lines - i < kFftLanes ? lines - i : kFftLanes;
    const ComplexD *from = p.src + i * lane_stride;
    ComplexD *to = p.dst + i * lane_stride;
    fft_lanes_load(from, point_stride, lane_stride, n, lanes, block);
    if (chirp_run_lanes(c, block) == 0) {
      if (p.divisor != 1.0) fft_lanes_divide(block, n, p.divisor);
      fft_lanes_store(block, n, lanes, to, point_stride, lane_stride);
      continue;
    }
    for (int l = 0; l < lanes; ++l) {
      for (int k = 0; k < n; ++k) line[k] = from[l * lane_stride + k * point_stride];
      chirp_run(c, line, line);
      for (int k = 0; k < n; ++k)
        to[l * lane_stride + k * point_stride] = divided(line[k], p.divisor);
    }
  }
}

// The pass along the second dimension; false when that dimension has no
// plan (length 1).
bool pass_along_cols(const FftAxis *a, int rows, int cols, const Pass &p, ComplexD *scratch,
                     FftLanePoint *panel) {
  if (a->single != nullptr && rows < kSliceFewLines)
    single_lines(a->single, cols, rows, rows, 1, p, scratch);
  else if (a->kiss != nullptr)
    kiss_along_cols(a->kiss, rows, p, panel);
  else if (a->chirp != nullptr && panel != nullptr && rows >= kSliceFewLines)
    chirp_lanes(a->chirp, cols, rows, rows, 1, p, panel, scratch);
  else if (a->chirp != nullptr)
    chirp_along_cols(a->chirp, rows, cols, p, scratch);
  else
    return false;
  return true;
}

bool pass_along_rows(const FftAxis *a, int rows, int cols, const Pass &p, ComplexD *scratch,
                     FftLanePoint *panel) {
  if (a->single != nullptr && cols < kSliceFewLines)
    single_lines(a->single, rows, 1, cols, rows, p, scratch);
  else if (a->kiss != nullptr)
    kiss_along_rows(a->kiss, rows, cols, p);
  else if (a->chirp != nullptr && panel != nullptr && cols >= kSliceFewLines)
    chirp_lanes(a->chirp, rows, cols, 1, rows, p, panel, scratch);
  else if (a->chirp != nullptr)
    chirp_along_rows(a->chirp, rows, cols, p, scratch);
  else
    return false;
  return true;
}

bool has_plan(const FftAxis *a) {
  return a->kiss != nullptr || a->chirp != nullptr || a->single != nullptr;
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

void fft_slice_run(const FftAxis *along_rows, const FftAxis *along_cols, int rows, int cols,
                   const ComplexD *in, ComplexD *data, double divisor, ComplexD *scratch,
                   FftLanePoint *panel) {
  // The first pass reads the input and the last one divides as it stores:
  // no pass of their own for the copy or the scaling.
  const bool second = has_plan(along_rows);
  const Pass first{in, data, second ? 1.0 : divisor};
  const bool ran = pass_along_cols(along_cols, rows, cols, first, scratch, panel);
  const Pass last{ran ? data : in, data, divisor};
  if (second) {
    pass_along_rows(along_rows, rows, cols, last, scratch, panel);
  } else if (!ran) {
    const long long n = static_cast<long long>(rows) * cols;
    for (long long k = 0; k < n; ++k) data[k] = divided(in[k], divisor);
  }
}
