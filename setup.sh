#!/usr/bin/env bash
# Installs, from Debian's packages and only when something is missing, what the
# build, the tests and CI need; with --package, also what checks the Debian
# packages (packaging/check.sh). Runs as root directly, otherwise through sudo.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # the window, the sound library's audio output, the menu bar and dialogs
  libsdl2-dev libimgui-dev
  # PNG images written by the tools and read by the tests
  libstb-dev
  # glTF 2.0 and OBJ levels: the Open Asset Import Library
  libassimp-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # tests of the real window: a display of their own, its screenshots, input
  xvfb xauth imagemagick xdotool
  # fuzzing (libFuzzer comes with clang's runtime)
  clang libclang-rt-dev
  # the cross compiler that builds the image loader's test images
  gcc-mingw-w64-x86-64-win32
  # a second reader of 3D Studio files the importer's tests compare with
  lib3ds-dev
  # installing: manual pages made from --help, the desktop entry's check,
  # the package tools (dpkg-shlibdeps)
  help2man desktop-file-utils dpkg-dev
)
if [[ "${1:-}" == "--package" ]]; then
  packages+=(lintian)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup: installing ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
else
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
