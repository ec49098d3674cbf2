#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev
  libzip-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  libturbojpeg0-dev libbrotli-dev libpoppler-glib-dev libpoppler-private-dev libcairo2-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev
  nodejs npm
  xvfb xauth openbox xdotool x11-utils imagemagick webkit2gtk-driver libx11-dev libxtst-dev libxext-dev
  python3 unzip dbus-daemon dbus-bin dbus-x11 at-spi2-core fonts-dejavu-core fonts-noto-color-emoji
  librsvg2-bin desktop-file-utils appstream dpkg-dev file
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node from the machine image counts, even if Debian's nodejs/npm packages are absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
