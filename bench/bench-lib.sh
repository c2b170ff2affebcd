# Shared by the bench/run-*.sh scripts (sourced, POSIX sh).
#   bench_find PROGRAM [BUILD_DIR]
# Sets `build` (default build/normal) and `bench`, the program's path, after
# checking that it was built and that we run as root, which unshare -n needs.
bench_find() {
  build=${2:-build/normal}
  bench="$build/bench/$1"
  if [ ! -x "$bench" ]; then
    echo "no $bench: build first (cmake -S . -B $build && cmake --build $build)" >&2
    exit 2
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "needs root for unshare -n" >&2
    exit 2
  fi
}
