#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds and runs a consumer
# that finds it through the CMake package and through pkg-config.
set -euo pipefail
build_dir="$1"
source_dir="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" > /dev/null
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig:$work/prefix/lib64/pkgconfig:$work/prefix/lib/x86_64-linux-gnu/pkgconfig"
cmake -S "$source_dir/tests/install/consumer" -B "$work/build" \
  -DCMAKE_PREFIX_PATH="$work/prefix" > /dev/null
cmake --build "$work/build" > /dev/null
libdir="$(dirname "$(find "$work/prefix" -name 'libqnsupp.so.1' | head -n 1)")"
LD_LIBRARY_PATH="$libdir" "$work/build/consumer_cmake"
LD_LIBRARY_PATH="$libdir" "$work/build/consumer_pkgconfig"
