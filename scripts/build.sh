#!/usr/bin/env bash
# Configures and builds into build/ (or KEL_BUILD_DIR). Used by run.sh, test.sh and fuzz.sh.
# KEL_BUILD_TARGETS: only these targets (default: all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KEL_BUILD_DIR:-$root/build}
type=${KEL_BUILD_TYPE:-RelWithDebInfo}
# ccache (scripts/install-deps.sh installs it) keeps compiled objects in the user's home, so
# another build folder or a fresh clone on the same machine reuses them: paths under the
# source folder are hashed relative to it, the build folder is left out of the hash, and the
# two sloppinesses let files compiled with a precompiled header be cached at all.
# CCACHE_DISABLE=1 builds without it.
launcher=()
if command -v ccache >/dev/null; then
  cc="env;CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=1;CCACHE_SLOPPINESS=pch_defines,time_macros"
  cc="$cc;CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G};ccache"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$cc" -DCMAKE_C_COMPILER_LAUNCHER="$cc")
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@" >/dev/null
# shellcheck disable=SC2086 # a list of target names
ninja -C "$build" ${KEL_BUILD_TARGETS:-}
