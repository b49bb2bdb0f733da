# Shared by scripts/abi-update and scripts/abi-check: builds the shared
# library in the default build and names the ABI description's inputs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
QN_ABI_BASELINE="$QN_ROOT/abi/libqnsupp.xml"
QN_ABI_LIBRARY="$QN_ROOT/build/default/libqnsupp.so.1"
# Only the types of the public headers count; paths and source lines are
# left out, so the description depends neither on where the tree or the
# build lives nor on comments moving declarations down a header.
QN_ABI_HEADERS=(--hd "$QN_ROOT/include" --hd "$QN_ROOT/build/default/include")
qn_abi_build() {
  if ! command -v abidw > /dev/null; then
    echo "abidw and abidiff are missing: apt-get install abigail-tools" >&2
    exit 1
  fi
  # Keeps the build's own warning setting unless QN_WERROR is given, so
  # running this never forces a rebuild.
  cmake --preset default -S "$QN_ROOT" ${QN_WERROR:+-DQN_WERROR="$QN_WERROR"} > /dev/null
  cmake --build --preset default -j "$QN_JOBS" --target qnsupp > /dev/null
}
