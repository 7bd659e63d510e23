# Front door over CMake/CTest. Every target first runs tools/bootstrap,
# which installs what is missing and is quick when nothing is.
JOBS ?= 2
BUILD := build
ASAN := build/asan
TSAN := build/tsan

.PHONY: all bootstrap build asan tsan test fuzz demo bench python package clean format

all: build

bootstrap:
	tools/bootstrap

build: bootstrap
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

asan: bootstrap
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DVTX_SANITIZE=ON -DVTX_OCTAVE=OFF
	cmake --build $(ASAN) -j $(JOBS)

tsan: bootstrap
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=Debug -DVTX_TSAN=ON -DVTX_OCTAVE=OFF
	cmake --build $(TSAN) -j $(JOBS) --target unit_tests gateway_tests gateway_tests_interleaved

test: build
	ctest --test-dir $(BUILD) --output-on-failure
	$(MAKE) asan
	ctest --test-dir $(ASAN) --output-on-failure -L native
	$(MAKE) tsan
	OMP_NUM_THREADS=4 TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN) --output-on-failure -L native

# A long campaign: FUZZ_CALLS calls per module from a fresh seed (or SEED=).
FUZZ_CALLS ?= 100000
fuzz: asan
	seed=$${SEED:-$$(date +%s)}; \
	$(ASAN)/gateway_fuzz --calls $(FUZZ_CALLS) --seed $$seed && \
	$(ASAN)/gateway_fuzz --calls $(FUZZ_CALLS) --seed $$seed --mex-dir $(ASAN)/mex-interleaved

# Debian's interpreter: another python3 may come first on PATH.
PYTHON := /usr/bin/python3

demo: build
	octave-cli --no-gui --norc --quiet demo/run_demo.m
	$(PYTHON) demo/demo.py
	$(PYTHON) demo/gallery.py

# Every peer on one thread, as the modules run.
bench: export OPENBLAS_NUM_THREADS = 1
bench: build
	octave-cli --no-gui --norc --quiet bench/run_bench.m
	$(PYTHON) bench/bench_python.py
	$(PYTHON) bench/bench_batch.py

# The Python wheel (platform-tagged, libraries inside) in build/dist, from
# this build; `pip install --no-build-isolation ./python` builds and installs one.
python: build
	VTX_CMAKE_BUILD=$(abspath $(BUILD)) $(PYTHON) -m pip wheel --no-deps --no-build-isolation \
	  --no-index -w $(BUILD)/dist ./python

# The Octave package for `pkg install`: build/vtx-<version>.tar.gz.
package: bootstrap
	package/make_octave_package $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
