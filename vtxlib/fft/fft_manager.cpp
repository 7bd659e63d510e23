/*
 * Keeps a manager's table of FFT slots, each one plan for a (size, direction, dimensionality), and
 * runs transforms through them. alloc_2dfft and alloc_fft look for a matching slot and otherwise
 * build one in the first free entry, picking the split-radix, chirp-z or KISS FFT back-end from
 * the sizes. run_2dfft_into, fft, fft_lines and fft_lane_block find or create their slot on each
 * call and then send the data to that slot's back-end. fft_manager_init must come first, since
 * every entry point refuses a manager whose id is not below fft_manager_counter. fft_manager_post
 * frees every slot.
 */
#include "fft_manager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "fft/fft_slices.h"
#include "fft/pow2fft.h"
#include "kiss_fft.h"
#include "vtx_alloc.h"

// Each successful fft_manager_init takes the current value as its id and then increments it. A
// zeroed manager has id 0, which is not below a counter of 0, so it counts as uninitialised until
// init runs.
int32_t fft_manager_counter = 0;

namespace {

// Packs the two sizes into one number for a fast first comparison, e.g. rows 3 and cols 5 give (3
// << 16) + 5 = 196613. Different sizes can give the same key, which is why slot_matches also
// compares size0 and size1.
int32_t slot_key(int rows, int cols) {
  return static_cast<int32_t>((static_cast<uint32_t>(rows) << 16) + static_cast<uint32_t>(cols));
}

// A slot is reused only when the key, the dimensionality, the stored direction and both exact
// sizes all match. The stored direction is the normalised one for 'k' and 'z' slots.
bool slot_matches(const FftSlot *s, int32_t key, int dims, char dir, int size0, int size1) {
  return s->key == key && s->dimensionality == dims && s->direction == dir && s->size0 == size0 &&
         s->size1 == size1;
}

// Also called on a half-built slot when a setup function fails. The slot and plan come from
// vtx_calloc, so any member a setup function never reached is still null.
void release_slot(FftSlot *s) {
  if (s->plan != nullptr) {
    vtx_free(s->plan->scratch.generic);
    vtx_free(s->plan->scratch.inplace);
    vtx_free(s->plan->line);
    kiss_fft_free(s->plan->cfg1d);
    kiss_fft_free(s->plan->cfg_cols);
    kiss_lanes_post(&s->plan->lanes[0]);
    kiss_lanes_post(&s->plan->lanes[1]);
    fft_lanes_free(s->plan->panel);
    vtx_free(s->plan);
  }
  for (ChirpPlan *c : s->chirp) {
    if (c == nullptr) continue;
    chirp_plan_post(c);
    vtx_free(c);
  }
  vtx_free(s->ip);
  vtx_free(s->w);
  vtx_free(s->rows);
  vtx_free(s->src_rows);
  vtx_free(s->lane_line);
  vtx_free(s);
}

// Power-of-two slot: back-end tables sized for the larger dimension and the
// row pointer array, built here and filled on every transform.
bool setup_pow2_slot(FftSlot *s, int rows, int cols, char dir) {
  // Both dimensions share one set of tables, so they are sized for the longer one. For example, 8
  // x 16 gives n = 16: an ip of 18 zeroed ints and a w of 8 doubles.
  int n = rows > cols ? rows : cols;
  s->ip = static_cast<int32_t *>(vtx_calloc(static_cast<std::size_t>(n) + 2, sizeof(int32_t)));
  s->w = static_cast<double *>(vtx_malloc(static_cast<std::size_t>(n / 2) * sizeof(double)));
  s->rows =
      static_cast<ComplexD **>(vtx_malloc(static_cast<std::size_t>(cols) * sizeof(ComplexD *)));
  s->src_rows = static_cast<const ComplexD **>(
      vtx_malloc(static_cast<std::size_t>(cols) * sizeof(const ComplexD *)));
  if (s->ip == nullptr || s->w == nullptr || s->rows == nullptr || s->src_rows == nullptr)
    return false;
  s->kind = 'o';
  s->direction = dir;
  return true;
}

// A chirp-z plan of length n on the slot's dimension d; false when it
// cannot be built.
bool add_chirp(FftSlot *s, int d, int n, int inverse) {
  s->chirp[d] = static_cast<ChirpPlan *>(vtx_calloc(1, sizeof(ChirpPlan)));
  return s->chirp[d] != nullptr && chirp_plan_init(s->chirp[d], n, inverse ? 1 : -1) == 0;
}

// KISS FFT ('k') or chirp-z ('z') 2D slot: one plan per dimension longer
// than 1, chirp-z for a length with a large prime factor (with the scratch
// of its passes), KISS FFT's algorithm on lanes otherwise.
bool setup_mixed_slot(FftSlot *s, int rows, int cols, char dir) {
  s->plan = static_cast<KissPlan *>(vtx_calloc(1, sizeof(KissPlan)));
  if (s->plan == nullptr) return false;
  // Any direction except 0 or 'f' builds an inverse plan.
  int inverse = (dir != 0 && dir != 'f') ? 1 : 0;
  const int len[2] = {rows, cols};
  s->kind = 'k';
  for (int d = 0; d < 2; ++d) {
    // A dimension of length 1 gets no plan, so fft_slice_run skips that pass.
    if (len[d] == 1) continue;
    if (fft_wants_chirp(len[d])) {
      if (!add_chirp(s, d, len[d], inverse)) return false;
      s->kind = 'z';
    } else if (len[1 - d] < kSliceFewLines) {  // too few lines to fill a lane block
      kiss_fft_state **single = d == 0 ? &s->plan->cfg1d : &s->plan->cfg_cols;
      *single = kiss_fft_alloc(len[d], inverse, nullptr, nullptr);
      if (*single == nullptr) return false;
    } else if (kiss_lanes_init(&s->plan->lanes[d], len[d], inverse) != 0) {
      return false;
    }
  }
  // A lane panel is needed for the lane pass along the second dimension, or for a chirp-z pass
  // with at least kSliceFewLines lines. These are the same tests pass_along_cols and
  // pass_along_rows use to choose chirp_lanes.
  if (s->plan->lanes[1].n > 0 || (s->chirp[1] != nullptr && rows >= kSliceFewLines) ||
      (s->chirp[0] != nullptr && cols >= kSliceFewLines)) {
    s->plan->panel = fft_lanes_alloc(static_cast<int>(fft_slice_panel(rows, cols)));
    if (s->plan->panel == nullptr) return false;
  }
  // The line scratch serves the single-line KISS FFT passes and the gathered chirp-z passes.
  // fft_slice_scratch gives the larger of their two needs.
  if (s->kind == 'z' || s->plan->cfg1d != nullptr || s->plan->cfg_cols != nullptr) {
    s->plan->line =
        static_cast<ComplexD *>(vtx_malloc(fft_slice_scratch(rows, cols) * sizeof(ComplexD)));
    if (s->plan->line == nullptr) return false;
  }
  // The direction is stored normalised. A slot built from a dir other than 'f' or 'b' stores 'b'
  // and will never match that dir again.
  s->direction = inverse ? 'b' : 'f';
  return true;
}

// 1D power-of-two slot: tables for 2n doubles (n complex values).
bool setup_pow2_line(FftSlot *s, int n, char dir) {
  s->ip = static_cast<int32_t *>(vtx_calloc(static_cast<std::size_t>(n) + 2, sizeof(int32_t)));
  s->w = static_cast<double *>(vtx_malloc(static_cast<std::size_t>(n / 2) * sizeof(double)));
  if (s->ip == nullptr || s->w == nullptr) return false;
  s->kind = 'o';
  s->direction = dir;
  return true;
}

// 1D KISS FFT slot: transforms out of place into its line buffer.
bool setup_kiss_line(FftSlot *s, int n, char dir) {
  s->plan = static_cast<KissPlan *>(vtx_calloc(1, sizeof(KissPlan)));
  if (s->plan == nullptr) return false;
  int inverse = (dir != 0 && dir != 'f') ? 1 : 0;
  s->plan->cfg1d = kiss_fft_alloc(n, inverse, nullptr, nullptr);
  s->plan->line =
      static_cast<ComplexD *>(vtx_malloc(static_cast<std::size_t>(n) * sizeof(ComplexD)));
  if (s->plan->cfg1d == nullptr || s->plan->line == nullptr) return false;
  // lanes[0] is used by fft_lines to run batches of lines. cfg1d and line serve single calls to
  // fft.
  if (kiss_lanes_init(&s->plan->lanes[0], n, inverse) != 0) return false;
  s->direction = inverse ? 'b' : 'f';
  s->kind = 'k';
  return true;
}

// 1D chirp-z slot: transforms in place through the plan's own scratch.
bool setup_chirp_line(FftSlot *s, int n, char dir) {
  int inverse = (dir != 0 && dir != 'f') ? 1 : 0;
  if (!add_chirp(s, 0, n, inverse)) return false;
  // One line of n values per lane. run_lanes_by_line uses this when chirp_run_lanes cannot get its
  // lane scratch.
  s->lane_line = static_cast<ComplexD *>(
      vtx_malloc(static_cast<std::size_t>(kFftLanes) * n * sizeof(ComplexD)));
  if (s->lane_line == nullptr) return false;
  s->direction = inverse ? 'b' : 'f';
  s->kind = 'z';
  return true;
}

}  // namespace

int fft_manager_init(FftManager *m) {
  m->count = 0;
  m->slots = static_cast<FftSlot **>(vtx_calloc(kFftSlots, sizeof(FftSlot *)));
  // The id is assigned before the allocation check. On failure the counter stays where it is, so
  // id equals the counter and the manager still fails every entry point's check.
  m->id = fft_manager_counter;
  if (m->slots == nullptr) {
    std::fprintf(stderr, "Error: could not allocate the FFT manager's slot table.\n");
    return -1;
  }
  ++fft_manager_counter;
  return 0;
}

int fft_manager_post(FftManager *m) {
  if (m->slots == nullptr) return 0;
  // Slots are filled from index 0 with no gaps and are never removed one at a time, so the first
  // null entry ends the used part of the table.
  for (int i = 0; i < kFftSlots && m->slots[i] != nullptr; ++i) release_slot(m->slots[i]);
  vtx_free(m->slots);
  m->slots = nullptr;
  return 0;
}

int fft_is_pow2(int d) {
  if (d < 1) return 0;
  // For d = 6 the logarithm is about 2.585, so diff is not zero and the result is 0. For d = 1
  // both tests pass and the result is 1. For d = 0 or less the result is 0 straight away.
  double r = std::log10(static_cast<double>(d)) / std::log10(2.0);
  float rf = static_cast<float>(r);
  float diff = rf - static_cast<float>(static_cast<int>(rf));
  // The rounded logarithm also passes integers next to large powers of two
  // (2^21 + 1 and up); the exact test keeps those off the power-of-two path.
  return (diff == 0.0f && (d & (d - 1)) == 0) ? 1 : 0;
}

int alloc_2dfft(FftManager *m, int rows, int cols, char dir) {
  if (m->id >= fft_manager_counter || m->slots == nullptr) {
    std::fprintf(stderr,
                 "alloc_2dfft: It appears the VTX fft manager is not initialized.  Unable to "
                 "proceed.\n");
    return -1;
  }
  int32_t key = slot_key(rows, cols);
  int i = 0;
  // An existing matching slot is returned before any capacity or size check, so a repeat request
  // still succeeds when the table is full.
  for (; i < kFftSlots && m->slots[i] != nullptr; ++i)
    if (slot_matches(m->slots[i], key, 2, dir, rows, cols)) return i;
  if (i == kFftSlots) {
    std::fprintf(
        stderr,
        "Error: The FFT manager ran out of available FFT slots.id: %d, needed %d, max = %d\n",
        m->id, i + 1, kFftSlots);
    return -1;
  }
  if (rows < 1 || cols < 1) {
    std::fprintf(stderr, "Error: cannot plan a %d x %d FFT.\n", rows, cols);
    return -1;
  }
  FftSlot *s = static_cast<FftSlot *>(vtx_calloc(1, sizeof(FftSlot)));
  if (s == nullptr) {
    std::fprintf(stderr, "Error: could not allocate an FFT slot.\n");
    return -1;
  }
  s->key = key;
  s->dimensionality = 2;
  s->size0 = rows;
  s->size1 = cols;
  // The power-of-two back-end is used only when both sizes are powers of two. Any other pair, such
  // as 8 x 12, goes to the mixed setup, which decides on plans one dimension at a time.
  bool ok = (fft_is_pow2(rows) && fft_is_pow2(cols)) ? setup_pow2_slot(s, rows, cols, dir)
                                                     : setup_mixed_slot(s, rows, cols, dir);
  if (!ok) {
    std::fprintf(stderr, "Error: could not allocate the plan of a %d x %d FFT.\n", rows, cols);
    release_slot(s);
    return -1;
  }
  m->slots[i] = s;
  ++m->count;
  return i;
}

int run_2dfft(FftManager *m, int rows, int cols, ComplexD *data, char dir) {
  return run_2dfft_into(m, rows, cols, data, data, dir, 1.0);
}

int run_2dfft_into(FftManager *m, int rows, int cols, const ComplexD *in, ComplexD *data, char dir,
                   double divisor) {
  if (m->id >= fft_manager_counter || m->slots == nullptr) {
    std::fprintf(stderr,
                 "2dfft: It appears the VTX fft manager is not initialized.  Unable to proceed.\n");
    return -1;
  }
  if (dir != 'f' && dir != 'b') {
    std::fprintf(stderr, "Error!!! Need to declare a direction of 'f' or 'b'! (dir='%c')\n", dir);
    return -1;
  }
  // An empty slice returns success without creating a slot.
  if (rows < 1 || cols < 1) return 0;  // nothing to transform
  int32_t key = slot_key(rows, cols);
  int found = -1;
  // The search stops at m->count, which grows by one with each slot that alloc_2dfft or alloc_fft
  // stores.
  for (int i = 0; i < m->count && i < kFftSlots && m->slots[i] != nullptr; ++i) {
    if (slot_matches(m->slots[i], key, 2, dir, rows, cols)) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    if (m->count >= kFftSlots) {
      std::fprintf(stderr, "Error!!! No suitable fft manager objects!  Need a new manager.\n");
      return -1;
    }
    found = alloc_2dfft(m, rows, cols, dir);
    if (found < 0) return -1;
  }
  FftSlot *s = m->slots[found];
  // On the split-radix path each of the cols columns is one line of rows complex values, which is
  // 2 * rows doubles. Column j starts at offset j * rows in both in and data, e.g. column 2 of a
  // 4-row slice at offset 8.
  if (s->kind == 'o') {
    if (s->first_use == 0) {
      // ip[0] is set to 0 once per slot, on its first transform.
      s->ip[0] = 0;
      s->first_use = 1;
    }
    for (int j = 0; j < cols; ++j) {
      s->rows[j] = data + static_cast<long long>(j) * rows;
      s->src_rows[j] = in + static_cast<long long>(j) * rows;
    }
    int isgn = dir == 'f' ? -1 : 1;
    return cfft2d_pow2_into(cols, 2 * rows, isgn, reinterpret_cast<const double *const *>(s->src_rows),
                            reinterpret_cast<double **>(s->rows), divisor, s->ip, s->w) == 0
               ? 0
               : -1;
  }
  // Each axis offers the lane plan only when it was built (n > 0). fft_slice_run chooses among
  // lanes, chirp-z and the single-line plan using the line counts.
  KissLanes *lanes = s->plan->lanes;
  const FftAxis along_rows = {lanes[0].n > 0 ? &lanes[0] : nullptr, s->chirp[0], s->plan->cfg1d};
  const FftAxis along_cols = {lanes[1].n > 0 ? &lanes[1] : nullptr, s->chirp[1], s->plan->cfg_cols};
  fft_slice_run(&along_rows, &along_cols, rows, cols, in, data, divisor, s->plan->line,
                s->plan->panel);
  return 0;
}

void fftshift_2d(ComplexD *data, int rows, int cols) {
  int hr = rows / 2;
  int hc = cols / 2;
  long long stride = rows;
  // Column-major quadrant swap. For 4 x 4, hr = hc = 2: element (j, c) trades with (j + 2, c + 2),
  // and (j, c + 2) trades with (j + 2, c).
  for (int c = 0; c < hc; ++c) {
    ComplexD *left = data + c * stride;
    ComplexD *right = data + (c + hc) * stride;
    for (int j = 0; j < hr; ++j) {
      ComplexD t = left[j];
      left[j] = right[j + hr];
      right[j + hr] = t;
      t = right[j];
      right[j] = left[j + hr];
      left[j + hr] = t;
    }
  }
}

int alloc_fft(FftManager *m, int n, char dir) {
  if (m->id >= fft_manager_counter || m->slots == nullptr) {
    std::fprintf(stderr,
                 "alloc_fft: It appears the VTX fft manager is not initialized.  Unable to "
                 "proceed.\n");
    return -1;
  }
  int i = 0;
  // A 1D slot's key is n itself. A 2D slot's packed key can equal n, but its dimensionality of 2
  // keeps it from matching.
  for (; i < kFftSlots && m->slots[i] != nullptr; ++i)
    if (slot_matches(m->slots[i], n, 1, dir, n, 1)) return i;
  if (i == kFftSlots) {
    std::fprintf(
        stderr,
        "Error: The FFT manager ran out of available FFT slots.id: %d, needed %d, max = %d\n",
        m->id, i + 1, kFftSlots);
    return -1;
  }
  if (n < 1) {
    std::fprintf(stderr, "Error: cannot plan an FFT of length %d.\n", n);
    return -1;
  }
  FftSlot *s = static_cast<FftSlot *>(vtx_calloc(1, sizeof(FftSlot)));
  if (s == nullptr) {
    std::fprintf(stderr, "Error: could not allocate an FFT slot.\n");
    return -1;
  }
  s->key = n;
  s->dimensionality = 1;
  s->size0 = n;
  s->size1 = 1;
  // The power-of-two test is checked first, so a power of two never goes to chirp-z. Only lengths
  // that are neither a power of two nor chosen by fft_wants_chirp go to KISS FFT.
  bool ok = fft_is_pow2(n)       ? setup_pow2_line(s, n, dir)
            : fft_wants_chirp(n) ? setup_chirp_line(s, n, dir)
                                 : setup_kiss_line(s, n, dir);
  if (!ok) {
    std::fprintf(stderr, "Error: could not allocate the plan of an FFT of length %d.\n", n);
    release_slot(s);
    return -1;
  }
  m->slots[i] = s;
  ++m->count;
  return i;
}

namespace {

// The 1D slot for (n, dir), created if needed, in *slot (null for n < 1:
// nothing to transform). 0; -1 after fft's messages.
int line_slot(FftManager *m, int n, char dir, FftSlot **slot) {
  *slot = nullptr;
  if (m->id >= fft_manager_counter || m->slots == nullptr) {
    std::fprintf(stderr,
                 "fft: It appears the VTX fft manager is not initialized.  Unable to proceed.\n");
    return -1;
  }
  // Any other character would get a fresh KISS FFT slot on every call (its
  // direction is normalised) and soon fill the table.
  if (dir != 'f' && dir != 'b') {
    std::fprintf(stderr, "Error!!! Need to declare a direction of 'f' or 'b'! (dir='%c')\n", dir);
    return -1;
  }
  // For n below 1, *slot stays null and the call reports success with nothing to transform.
  if (n < 1) return 0;
  for (int i = 0; i < m->count && i < kFftSlots && m->slots[i] != nullptr; ++i) {
    if (slot_matches(m->slots[i], n, 1, dir, n, 1)) {
      *slot = m->slots[i];
      return 0;
    }
  }
  if (m->count >= kFftSlots) {
    std::fprintf(stderr, "Error!!! No suitable fft manager objects!  Need a new manager.\n");
    return -1;
  }
  const int found = alloc_fft(m, n, dir);
  if (found < 0) return -1;
  *slot = m->slots[found];
  return 0;
}

// One line through a power-of-two or chirp-z slot, in place.
void run_line(FftSlot *s, int n, ComplexD *data) {
  // Called only for 'o' and 'z' slots, which work in place. The split-radix call takes the length
  // in doubles, 2n.
  if (s->kind == 'o') {
    if (s->first_use == 0) {
      s->ip[0] = 0;
      s->first_use = 1;
    }
    cfft_pow2(2 * n, s->direction == 'f' ? -1 : 1, reinterpret_cast<double *>(data), s->ip, s->w);
  } else {
    chirp_run(s->chirp[0], data, data);
  }
}

// Lanes of a block one at a time through the slot's line scratch, moved
// there and back in one pass over the block each way.
void run_lanes_by_line(FftSlot *s, int n, FftLanePoint *block, int lanes) {
  ComplexD *lines = s->lane_line;
  double re[kFftLanes], im[kFftLanes];
  for (int j = 0; j < n; ++j) {
    std::memcpy(re, &block[j].re, sizeof(re));
    std::memcpy(im, &block[j].im, sizeof(im));
    for (int l = 0; l < lanes; ++l)
      lines[static_cast<std::size_t>(l) * n + j] = ComplexD{re[l], im[l]};
  }
  for (int l = 0; l < lanes; ++l) run_line(s, n, lines + static_cast<std::size_t>(l) * n);
  for (int j = 0; j < n; ++j) {
    // The block is read again before it is rewritten, so lanes at and beyond `lanes` keep their
    // existing values when the whole point is stored back.
    std::memcpy(re, &block[j].re, sizeof(re));
    std::memcpy(im, &block[j].im, sizeof(im));
    for (int l = 0; l < lanes; ++l) {
      re[l] = lines[static_cast<std::size_t>(l) * n + j].re;
      im[l] = lines[static_cast<std::size_t>(l) * n + j].im;
    }
    std::memcpy(&block[j].re, re, sizeof(re));
    std::memcpy(&block[j].im, im, sizeof(im));
  }
}

// A lane block through a 1D slot: KISS FFT's algorithm, the split-radix
// transform or the chirp-z transform on all lanes at once, each lane with
// the bits of its own line.
void run_block(FftSlot *s, int n, FftLanePoint *block, int lanes) {
  if (s->kind == 'k') {
    kiss_lanes_block(&s->plan->lanes[0], block);
  } else if (s->kind == 'o') {
    if (s->first_use == 0) {
      s->ip[0] = 0;
      s->first_use = 1;
    }
    cfft_pow2_lanes(n, s->direction == 'f' ? -1 : 1, block, s->ip, s->w);
  } else if (chirp_run_lanes(s->chirp[0], block) != 0) {
    run_lanes_by_line(s, n, block, lanes);  // its lane scratch could not be had
  }
}

}  // namespace

// KISS FFT slots transform out of place into the plan's line and then copy back. The other kinds
// transform in place.
int fft(FftManager *m, int n, ComplexD *data, char dir) {
  FftSlot *s;
  if (line_slot(m, n, dir, &s) != 0) return -1;
  if (s == nullptr) return 0;
  if (s->kind != 'k') {
    run_line(s, n, data);
    return 0;
  }
  ComplexD *line = s->plan->line;
  kiss_fft_stride(s->plan->cfg1d, reinterpret_cast<const kiss_fft_cpx *>(data),
                  reinterpret_cast<kiss_fft_cpx *>(line), 1);
  for (int j = 0; j < n; ++j) data[j] = line[j];
  return 0;
}

int fft_lines(FftManager *m, int n, char dir, ComplexD *base, long long point_stride,
              long long lane_stride, int count) {
  // A single contiguous line takes the plain fft path.
  if (count == 1 && point_stride == 1) return fft(m, n, base, dir);
  FftSlot *s;
  if (line_slot(m, n, dir, &s) != 0) return -1;
  if (s == nullptr || count < 1) return 0;
  if (s->kind == 'k') {
    // Lines go in groups of kFftLanes, with the last group partial. For example, count 19 runs as
    // 8, 8 and 3 lanes.
    for (int i = 0; i < count; i += kFftLanes) {
      const int lanes = count - i < kFftLanes ? count - i : kFftLanes;
      ComplexD *first = base + i * lane_stride;
      kiss_lanes_run(&s->plan->lanes[0], first, point_stride, lane_stride, first, point_stride,
                     lane_stride, lanes);
    }
    return 0;
  }
  // One block of n points is allocated per call and reused for every group of lines, then freed
  // before returning.
  FftLanePoint *block = fft_lanes_alloc(n);
  if (block == nullptr) {
    std::fprintf(stderr, "Error: could not allocate the lanes of an FFT of length %d.\n", n);
    return -1;
  }
  for (int i = 0; i < count; i += kFftLanes) {
    const int lanes = count - i < kFftLanes ? count - i : kFftLanes;
    ComplexD *first = base + i * lane_stride;
    fft_lanes_load(first, point_stride, lane_stride, n, lanes, block);
    run_block(s, n, block, lanes);
    fft_lanes_store(block, n, lanes, first, point_stride, lane_stride);
  }
  fft_lanes_free(block);
  return 0;
}

int fft_lane_block(FftManager *m, int n, char dir, FftLanePoint *block, int lanes) {
  FftSlot *s;
  if (line_slot(m, n, dir, &s) != 0) return -1;
  // A null slot (n < 1) or no lanes leaves the block as it is and returns 0.
  if (s != nullptr && lanes > 0) run_block(s, n, block, lanes);
  return 0;
}

int fft_line(FftLine *l) {
  int n = l->length;
  if (n < 1) return fft(l->manager, n, l->line, l->direction);
  // Only 'b' divides by n. For 'f' each value is divided by 1.0, which leaves its bits unchanged.
  double scale = l->direction == 'b' ? static_cast<double>(n) : 1.0;
  // The centring takes the origin from index h to 0 before the transform and
  // the zero frequency back to h after it. Written as rotations so that an
  // odd n keeps every sample (MATLAB's ifftshift and fftshift).
  int h = l->centring ? n / 2 : 0;
  const ComplexD *in = l->line;
  ComplexD *work = l->work;
  // For example, n = 5 with centring gives h = 2, so work holds in[2], in[3], in[4], in[0], in[1].
  for (int j = 0; j < n - h; ++j) work[j] = in[j + h];
  for (int j = n - h; j < n; ++j) work[j] = in[j + h - n];
  int r = fft(l->manager, n, work, l->direction);
  if (r != 0) return r;  // the line keeps its values
  int back = n - h;      // fftshift: out[k] = work[(k - h) mod n]
  ComplexD *out = l->line;
  // Continuing n = 5 with h = 2: back is 3, so out[0] = work[3], out[1] = work[4], and out[2..4] =
  // work[0..2].
  for (int k = 0; k < h; ++k)
    out[k] = ComplexD{work[k + back].re / scale, work[k + back].im / scale};
  for (int k = h; k < n; ++k) out[k] = ComplexD{work[k - h].re / scale, work[k - h].im / scale};
  return r;
}
