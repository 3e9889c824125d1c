#!/usr/bin/env bash
# Installs the Debian 12 packages Lumi Vault needs to build, test and run.
# Does nothing when every package is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-multimedia-dev libqt6svg6
  libgl-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libvlc-dev vlc-plugin-base libvlc-bin
  zlib1g-dev libpng-dev libsodium-dev
  libbenchmark-dev sqlite3 ffmpegthumbnailer
  # the update and feedback tests make a CA and run a local HTTPS server with these
  openssl python3
  xvfb xauth x11-apps imagemagick valgrind
  # the player's sound is measured on a private sound server with a null sink
  pulseaudio pulseaudio-utils
  lintian desktop-file-utils appstream
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}" >&2
$SUDO env DEBIAN_FRONTEND=noninteractive sh -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends ${missing[*]}"
