# Shared by the scripts in this directory, which run from the root of the checkout.
set -euo pipefail
caller_directory=$PWD
cd "$(dirname "${BASH_SOURCE[0]}")/.."

libraries=(libtinyxml-dev libcurl4-openssl-dev libssl-dev libgtest-dev libgmock-dev)
build_packages=(g++ cmake ninja-build "${libraries[@]}")

as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

# Installs those of the Debian packages that are missing.
install_packages() {
  local package missing=()
  for package in "$@"; do
    [[ $package == *:* ]] || package+=:$(dpkg --print-architecture)
    is_installed "$package" || is_installed "${package%:*}:all" || missing+=("$package")
  done
  ((${#missing[@]})) || return 0

  echo "Installing ${missing[*]}"
  [[ ${missing[*]} != *:i386* ]] || as_root dpkg --add-architecture i386
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

is_installed() {
  [[ $(dpkg-query --show --showformat='${db:Status-Status}' "$1" 2>/dev/null) == installed ]]
}

# configure PRESET. Warnings are errors in CI.
configure() {
  cmake --preset "$1" --log-level=WARNING ${CI:+-DTOVAK_WERROR=ON} >/dev/null
}

# build PRESET [TARGET...]
build() {
  configure "$1"
  cmake --build --preset "$1" ${2:+--target} "${@:2}"
}
