#!/usr/bin/env bash
# Fuzzes the picture-file reader and the title picture's drawing, then the
# reading and replaying of recorded games, and the settings file's reader,
# each for a bounded time:
# fuzz/run.sh [seconds each, default 60]. Builds its own Clang
# build with AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build="${VQ_FUZZ_BUILD_DIR:-build-fuzz}"
jobs="${VQ_FUZZ_JOBS:-4}"

# The fuzzer's runtime is a package of its own for each Clang release.
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "fuzzing skipped: clang++ cannot link with -fsanitize=fuzzer (install libclang-rt-N-dev for clang N)"
  exit 0
fi

CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVQ_BUILD_FUZZ=ON -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_BENCH=OFF \
  -DVQ_SANITIZE=address,undefined \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j"$jobs" --target picture_fuzz recording_fuzz settings_fuzz

# New inputs go to a scratch corpus; the seeds in the repository stay as they are.
work="$build/fuzz-corpus"
mkdir -p "$work"
"$build/fuzz/picture_fuzz" "$work" fuzz/corpus \
  -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=512 -timeout=10 \
  -print_final_stats=1

work="$build/fuzz-recordings"
mkdir -p "$work"
"$build/fuzz/recording_fuzz" "$work" fuzz/recordings \
  -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=512 -timeout=10 \
  -print_final_stats=1

work="$build/fuzz-settings"
mkdir -p "$work"
"$build/fuzz/settings_fuzz" "$work" fuzz/settings \
  -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=512 -timeout=10 \
  -print_final_stats=1
