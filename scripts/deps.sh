#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
set -euo pipefail
pkgs=(cmake g++ make pkg-config git lld
      libsdl2-dev libepoxy-dev libimgui-dev libbullet-dev librecast-dev libsqlite3-dev
      nlohmann-json3-dev libtinygltf-dev libspdlog-dev libfmt-dev libcli11-dev libglm-dev libstb-dev
      googletest libgtest-dev libgmock-dev libbenchmark-dev
      xvfb xauth fonts-dejavu-core)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
