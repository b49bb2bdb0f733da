# Shared by the scripts: package check, job count, configure-and-build.
set -euo pipefail

QN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QN_JOBS="${QN_JOBS:-$(nproc)}"

# qn_ensure_packages LIST...: installs the missing Debian packages named in
# the lists (scripts/packages-build.txt for the library and the tour,
# scripts/packages-test.txt for everything the tests and CI add) when run as
# root; otherwise prints the apt-get line to run and stops. Does nothing when
# everything is there.
qn_ensure_packages() {
  local missing=()
  local pkg list
  for list in "$@"; do
    while read -r pkg; do
      [[ -z "$pkg" || "$pkg" == \#* ]] && continue
      if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
      fi
    done < "$QN_ROOT/scripts/$list"
  done
  ((${#missing[@]} == 0)) && return 0
  if [[ "$(id -u)" -ne 0 ]]; then
    echo "missing packages; run as root:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  # The tests start a PostgreSQL server of their own: the package is kept
  # from creating (and starting) a system cluster nobody uses.
  if [[ " ${missing[*]} " == *" postgresql "* ]]; then
    mkdir -p /etc/postgresql-common/createcluster.d
    echo "create_main_cluster = false" > /etc/postgresql-common/createcluster.d/qnsupp-tests.conf
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# qn_build PRESET [cmake -D options...]: configures the preset (first time or
# when options change) and builds what changed.
qn_build() {
  local preset="$1"
  shift
  cmake --preset "$preset" -S "$QN_ROOT" -DQN_WERROR="${QN_WERROR:-OFF}" "$@" > /dev/null
  cmake --build --preset "$preset" -j "$QN_JOBS"
}
