# Sourced by scripts/test.sh and scripts/fuzz.sh: when ccache is installed,
# compile through it, with one cache for every clone of the repository.
# The cache lives outside the clone (TIDRA_CCACHE_DIR, default
# ~/.cache/tidra-ccache); paths under the clone are hashed relative to it, so a
# clone in another folder hits the same entries. Sets ccache_args to the
# CMake options that turn it on (empty without ccache).
ccache_args=()
if command -v ccache >/dev/null 2>&1 && [ "${TIDRA_CCACHE:-ON}" != "OFF" ]; then
  export CCACHE_DIR=${TIDRA_CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tidra-ccache}
  export CCACHE_BASEDIR=$(pwd)
  # The working folder is not part of the hash (debug information names the
  # clone that first compiled a file); the precompiled headers are made in the
  # build, just before they are used.
  export CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
  export CCACHE_COMPILERCHECK=content
  # A miss takes the headers from the compiler's own list of them (the build
  # asks for it), rather than running the preprocessor once more first.
  export CCACHE_DEPEND=1
  mkdir -p "$CCACHE_DIR"
  ccache_args=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
