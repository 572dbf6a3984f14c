#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent: does nothing
# when everything is already installed. Runs apt-get as root or through sudo.
set -euo pipefail
pkgs=(g++ cmake ninja-build pkg-config libgtest-dev libsdl2-dev libstb-dev cc65
      xvfb xauth libgl1-mesa-dri libx11-dev libxtst-dev
      fonts-lato fonts-noto-cjk fonts-noto-core libtsan2
      libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-noto-color-emoji fonts-symbola unicode-data ccache)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  "$(dirname "$0")/fetch-imgui.sh"
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
"$(dirname "$0")/fetch-imgui.sh"
