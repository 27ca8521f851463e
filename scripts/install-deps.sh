#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tidra needs.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config lld
          libgtest-dev libgmock-dev libbenchmark-dev
          zlib1g-dev libhdf4-dev libtirpc-dev hdf4-tools libhdf5-dev hdf5-tools
          liblapack-dev qhull-bin python3 ccache
          clang-14 libclang-rt-14-dev  # clang-14 and libFuzzer: scripts/fuzz.sh
          libwxgtk3.2-dev xvfb xauth  # the display backend, and a virtual display for its tests
          openbox                     # the window manager the display tests run under
          # The HDF5 results opened in xarray (its h5netcdf engine reads them), and the
          # example's plots: for the system's python3 (/usr/bin/python3).
          python3-h5py python3-xarray python3-h5netcdf python3-matplotlib)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
