#!/usr/bin/env bash
# Installs every Debian package the suite needs to build, test and run.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build lld pkg-config git clang-format
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  # Qt's own texts (standard buttons, file dialogs) in the chosen language.
  qt6-translations-l10n
  libavcodec-dev libavutil-dev libswscale-dev libavformat-dev
  libxvidcore-dev
  libsqlcipher-dev sqlcipher
  portaudio19-dev libasound2-dev libpulse-dev
  libsodium-dev
  libjpeg-dev libjpeg-turbo-progs
  libgtest-dev libgmock-dev
  ffmpeg
  # A third-party RTSP server for the stream library's tests.
  python3-gi gir1.2-gst-rtsp-server-1.0
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  xvfb xauth
  fonts-liberation2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
