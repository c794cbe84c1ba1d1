# Shared by the scripts in this directory, which run from the root of the checkout.
set -euo pipefail
caller_directory=$PWD
cd "$(dirname "${BASH_SOURCE[0]}")/.."

libraries=(libtinyxml-dev libcurl4-openssl-dev libssl-dev libgtest-dev libgmock-dev)
# The tests make the locale en_US.UTF-8 from the sources in locales.
build_packages=(g++ cmake ninja-build locales "${libraries[@]}")

as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

# What the package manager said the last time that something was installed.
package_log=build/packages.log

# Installs those of the Debian packages that are missing, in one line of output.
install_packages() {
  local package missing=()
  for package in "$@"; do
    [[ $package == *:* ]] || package+=:$(dpkg --print-architecture)
    is_installed "$package" || is_installed "${package%:*}:all" || missing+=("$package")
  done
  ((${#missing[@]})) || return 0

  mkdir -p "$(dirname "$package_log")"
  printf 'Installing %s ... ' "${missing[*]}"
  if run_package_manager "${missing[@]}" >"$package_log" 2>&1; then
    echo done
  else
    echo "failed: $(last_error "$package_log") (see $package_log)"
    return 1
  fi
}

# last_error LOG: the package manager's last error, or else the last line.
last_error() {
  { grep '^E: ' "$1" || tail -n 1 "$1"; } | tail -n 1
}

# The package manager turns a second caller away while the first holds its lists, and that caller
# would go on with lists that lack what the first one adds. So two checkouts installing at once
# take turns, and a failed step ends the install.
run_package_manager() {
  as_root flock /run/lock/tovak-packages.lock bash -euc '
    [[ $* != *:i386* ]] || dpkg --add-architecture i386
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
  ' bash "$@"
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
