#ifndef XFORM2_SLICES_H
#define XFORM2_SLICES_H

#include "complexd.h"

// Transforms the L slices of M x N at in into out (in may be out, or else
// must not overlap it), through one FFT manager per worker: unscaled forward
// for 'f', backward divided by M*N for 'b'. 0; -1 when a slice could not be
// transformed (its plan could not be allocated; the message is on standard
// error) or the direction is neither.
int xform2_slices(const ComplexD *in, ComplexD *out, int M, int N, int L, char dir);

#endif
