#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the running reader need.
# Idempotent: packages already present are skipped; runs as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev
  libqt6multimedia6 libqt6multimediawidgets6
  qt6-qpa-plugins qt6-image-formats-plugins
  libarchive-dev libarchive-tools liblzma-dev libavif-dev nlohmann-json3-dev
  libbenchmark-dev libjpeg-turbo-progs libjpeg-dev libx11-dev libxtst-dev
  clang libclang-rt-14-dev
  7zip ffmpeg
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  # The sanitizer run names the frames of system libraries (its leak suppressions match names).
  llvm libc6-dbg
  xvfb xauth fontconfig fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji
  fonts-liberation fonts-ipafont-gothic
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

