#!/usr/bin/env bash
# Builds every fuzz target named in fuzz/CMakeLists.txt (vc_fuzz_target(NAME ...): NAME_fuzz) with
# clang, AddressSanitizer and UBSan in build-fuzz/, and runs each for a bounded time over a
# scratch copy of its seed corpus fuzz/corpus/NAME/, so the run adds nothing to the source
# tree. The targets run side by side, as many at a time as there are cores (JOBS), each with
# its log in build-fuzz/NAME.log. A crash, a leak, a slow input or a missing seed corpus fails
# the run; inputs that fail are kept in build-fuzz/artifacts/. FUZZ_SECONDS sets the time per
# target (20). A target whose corpus folder has a sibling NAME.dict runs with that dictionary.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${JOBS:-$(nproc)}
seconds=${FUZZ_SECONDS:-20}

mapfile -t targets < <(sed -n 's/^vc_fuzz_target(\([A-Za-z0-9_]*\)[ )].*/\1_fuzz/p' fuzz/CMakeLists.txt)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets found in fuzz/CMakeLists.txt"
  exit 1
fi

mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVC_SANITIZE=ON -DVC_BUILD_FUZZ=ON -DVC_BUILD_TESTS=OFF > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
scratch=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$scratch"' EXIT
artifacts=$build/artifacts
mkdir -p "$artifacts"

has_seeds() {
  local seeds=fuzz/corpus/${1%_fuzz}
  [ -d "$seeds" ] && [ -n "$(ls -A "$seeds")" ]
}

# Runs one target over a scratch copy of its seeds; its exit status goes to the scratch folder.
run_target() {
  local target=$1 status
  local corpus=$scratch/$target
  mkdir -p "$corpus"
  cp -R "fuzz/corpus/${target%_fuzz}/." "$corpus/"
  local dict=()
  if [ -f "fuzz/corpus/${target%_fuzz}.dict" ]; then
    dict=(-dict="fuzz/corpus/${target%_fuzz}.dict")
  fi
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$artifacts/$target-" \
    "${dict[@]}" "$corpus" > "$build/$target.log" 2>&1 && status=0 || status=$?
  echo "$status" > "$scratch/$target.status"
}

# The targets run side by side, at most $jobs at a time, each with its own log; the results
# follow in the order of fuzz/CMakeLists.txt once all have ended.
echo "fuzz: running ${#targets[@]} targets for ${seconds}s each, up to $jobs at a time"
running=0
for target in "${targets[@]}"; do
  if ! has_seeds "$target"; then
    continue
  fi
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
  log=$build/$target.log
  if ! has_seeds "$target"; then
    echo "fuzz: $target has no seed corpus in fuzz/corpus/${target%_fuzz}"
    failed+=("$target")
  elif [ ! -f "$scratch/$target.status" ]; then
    echo "fuzz: $target FAILED: it did not run to its end"
    failed+=("$target")
  elif [ "$(cat "$scratch/$target.status")" -eq 0 ]; then
    echo "fuzz: $target ran clean for ${seconds}s ($(grep -o 'Done [0-9]* runs' "$log" | tail -n 1 || true))"
  else
    echo "fuzz: $target FAILED (log: $log)"
    tail -n 40 "$log"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: ${#failed[@]} of ${#targets[@]} targets failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran clean"
