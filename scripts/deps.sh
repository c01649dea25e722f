#!/bin/sh
# Installs the Debian packages that Lumarel needs and that are missing.
# Usage: scripts/deps.sh [runtime|test]
set -e
packages="cmake g++ make pkg-config
qtbase5-dev qtbase5-dev-tools
libmupdf-dev libmujs-dev libgumbo-dev libjbig2dec0-dev libopenjp2-7-dev
libharfbuzz-dev libfreetype-dev libjpeg-dev zlib1g-dev
libvips-dev nlohmann-json3-dev libdeflate-dev libisal-dev libspng-dev"
case "$1" in
  runtime) packages="$packages fonts-noto-cjk" ;;
  test) packages="$packages xvfb xauth pngcheck python3-pil" ;;
esac

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends $missing
