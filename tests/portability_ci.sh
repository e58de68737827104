#!/usr/bin/env bash
# Portability checks, run once in CI (.ci/run):
#  1. the whole project built with clang and its tests run (the slow checks
#     run once, in the gcc build);
#  2. the simulation, ising-batch and their tests cross-built for aarch64
#     (little-endian) and s390x (big-endian) with Debian's cross compilers,
#     the known-answer and oracle tests run under qemu-user, and ising-batch's
#     rows and snapshot compared byte for byte with this machine's (gcc and
#     clang builds).
# Builds go to build-portability/ (ISING_PORTABILITY_BUILD to change).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages cmake g++ make clang qt6-base-dev fonts-dejavu-core \
    libgtest-dev googletest libbenchmark-dev libx11-dev xvfb xdotool imagemagick \
    desktop-file-utils appstream dpkg-dev valgrind \
    g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user libkissfft-dev libpng-dev

root=$(realpath -m "${ISING_PORTABILITY_BUILD:-build-portability}")
jobs=$(nproc)
common=(-DCMAKE_BUILD_TYPE=Release -DISING_WERROR=ON)
# Two Starts, each with enough sweeps that every stage of the sweep runs.
batch_args=(--sweeps 400 --starts 2 --every 20)
# Under qemu: the stream, the bit copy and the observables counted on it,
# the draws reduced to sites, lattice and sweep against known answers and
# the reference model, and run control; not the physics check (slow under
# emulation, and no different from here once the sweeps agree) nor the tests
# that start ising-batch themselves (qemu-user cannot start a second program).
qemu_tests='^(RandomStreamTest|BitLatticeTest|SiteIndexTest|ObservablesTest|SpinLatticeTest|Kernels/OracleTest|RunControlTest|States/RunControlScenario)\.'
qemu_skip='TenThousandStarts'

# The model's other choices, each a few rows: cluster updates (whose draws
# are integer comparisons) and a side and field of the heat-bath's own.
model_cases=(wolff swendsen-wang field)
model_args_wolff=(--size 24 --update wolff --sweeps 60 --starts 2 --every 5)
model_args_swendsen_wang=(--size 17 --update swendsen-wang --sweeps 60 --starts 2 --every 5)
model_args_field=(--size 33 --field 0.3 --temperature 2 --sweeps 60 --starts 2 --every 5)

# Runs ising-batch (command given) and leaves its rows and snapshot in $1.*,
# and each model case's rows in $1-CASE.csv.
batch_output() {
    local out=$1
    shift
    "$@" "${batch_args[@]}" --snapshot "$out.pbm" >"$out.csv"
    local case args
    for case in "${model_cases[@]}"; do
        args="model_args_${case//-/_}[@]"
        "$@" "${!args}" >"$out-$case.csv"
    done
}

same_output() {
    cmp "$root/native.csv" "$1.csv" && cmp "$root/native.pbm" "$1.pbm" || return 1
    local case
    for case in "${model_cases[@]}"; do
        cmp "$root/native-$case.csv" "$1-$case.csv" || return 1
    done
}

echo "=== this machine's ising-batch output (gcc) ==="
cmake -S . -B "$root/native" "${common[@]}" -DISING_WINDOW=OFF -DISING_TESTS=OFF -DISING_BENCHMARKS=OFF >/dev/null
cmake --build "$root/native" --parallel "$jobs" --target ising-batch
batch_output "$root/native" "$root/native/batch/ising-batch"
echo "$(wc -l <"$root/native.csv") rows, last: $(tail -n 1 "$root/native.csv")"

echo "=== clang: every test ==="
CXX=clang++ cmake -S . -B "$root/clang" "${common[@]}" >/dev/null
cmake --build "$root/clang" --parallel "$jobs"
# The slow checks (the physics and validation runs, the real window, the
# package, memcheck, the browser edition, the Slurm cluster) run once, in the gcc build; the
# package is made and hardening-checked from that build (clang 14 leaves
# some of Qt's inline calls unfortified).
ctest --test-dir "$root/clang" --output-on-failure --parallel "$jobs" -LE '^(physics|validation|e2e|packaging|reproducible|memcheck|web|slurm)$'
batch_output "$root/clang-batch" "$root/clang/batch/ising-batch"
same_output "$root/clang-batch"
echo "clang ising-batch output identical"

for arch in aarch64 s390x; do
    echo "=== $arch: cross build, tests under qemu-user ==="
    triplet=$arch-linux-gnu
    toolchain=$PWD/cmake/toolchain-$arch.cmake
    build=$root/$arch
    # libpng and zlib for the target, unpacked from Debian's packages into a
    # folder of the build's own: installed beside this machine's, they would
    # have to be the very same version for every architecture.
    sysroot=$build/sysroot
    if [ ! -e "$sysroot/.unpacked" ]; then
        debian_arch=$(dpkg-architecture -t "$triplet" -q DEB_HOST_ARCH 2>/dev/null)
        if ! dpkg --print-foreign-architectures | grep -qx "$debian_arch"; then
            dpkg --add-architecture "$debian_arch"
            apt-get -o DPkg::Lock::Timeout=600 update -q >&2
        fi
        mkdir -p "$build/debs" "$sysroot"
        (cd "$build/debs" && apt-get download -q \
            "libpng-dev:$debian_arch" "libpng16-16:$debian_arch" "zlib1g-dev:$debian_arch" "zlib1g:$debian_arch")
        for deb in "$build/debs"/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
        touch "$sysroot/.unpacked"
    fi
    # GoogleTest for the target, from Debian's sources.
    cmake -S /usr/src/googletest -B "$build/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$build/googletest/installed" >/dev/null
    cmake --build "$build/googletest" --parallel "$jobs"
    cmake --install "$build/googletest" >/dev/null
    # The header-only KISS FFT (its C++ template: nothing of it is
    # linked) come from this machine.
    cmake -S . -B "$build/project" -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${common[@]}" \
        -DISING_WINDOW=OFF -DISING_BENCHMARKS=OFF -DISING_CROSS_SYSROOT="$sysroot" \
        -DKISSFFT_INCLUDE_DIR=/usr/include/kissfft \
        -DGTest_DIR="$build/googletest/installed/lib/cmake/GTest" >/dev/null
    cmake --build "$build/project" --parallel "$jobs" --target simulation_tests ising-batch
    ctest --test-dir "$build/project" --output-on-failure --parallel "$jobs" -R "$qemu_tests" -E "$qemu_skip"
    batch_output "$build/batch" "qemu-$arch" -L "/usr/$triplet" -E "LD_LIBRARY_PATH=$sysroot/usr/lib/$triplet:$sysroot/lib/$triplet" \
        "$build/project/batch/ising-batch"
    same_output "$build/batch"
    echo "$arch ising-batch output identical"
done
echo "portability checks passed"
