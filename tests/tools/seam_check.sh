#!/usr/bin/env bash
# Checks the compiled library objects for system allocation outside the one
# seam: no object but the seam's may reference malloc, calloc, realloc, free,
# the strdup family, the aligned allocators, or operator new and delete.
#
#   seam_check.sh SEAM_SOURCE_NAME OBJECT...
#
# SEAM_SOURCE_NAME is the file name of the seam's source (sysalloc.cpp); an
# object whose name contains it is allowed the calls and must in fact make
# them, so a check that reads nothing cannot pass. Exits non-zero and names
# each offending object and symbol.
set -euo pipefail
seam="$1"
shift
(($# > 0)) || { echo "seam_check: no object files given" >&2; exit 2; }

forbidden='^(malloc|calloc|realloc|reallocarray|free|strdup|strndup|posix_memalign|aligned_alloc|memalign|valloc|pvalloc|_Znw.*|_Zna.*|_Zdl.*|_Zda.*)(@.*)?$'
status=0
seam_seen=0
for obj in "$@"; do
  [[ -f "$obj" ]] || { echo "seam_check: $obj: no such object" >&2; exit 2; }
  undefined="$(nm -u --format=posix "$obj" | awk '{print $1}')"
  hits="$(grep -E "$forbidden" <<< "$undefined" || true)"
  if [[ "$(basename "$obj")" == *"$seam"* ]]; then
    seam_seen=1
    [[ -n "$hits" ]] || { echo "seam_check: $obj: the seam calls no system allocator" >&2; status=1; }
    continue
  fi
  if [[ -n "$hits" ]]; then
    echo "system allocation outside the seam in $obj:" $hits >&2
    status=1
  fi
done
((seam_seen)) || { echo "seam_check: the seam's object ($seam) is not among the objects" >&2; status=1; }
((status == 0)) && echo "seam_check: $# objects, allocation only in $seam"
exit $status
