#!/bin/sh
# Installs the Debian packages that Lumarel needs and that are missing.
# Usage: scripts/deps.sh [runtime|test] [qt6]
#   qt6: Qt 6 instead of Qt 5 (cmake -DLUMAREL_QT_MAJOR=6)
set -e
# Linguist tools build the English texts; Qt's own translations make its
# standard dialogs speak Chinese.
qt="qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools qttranslations5-l10n"
[ "$2" = "qt6" ] && qt="qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-tools-dev qt6-l10n-tools qt6-translations-l10n"
packages="cmake g++ make pkg-config
$qt
libmupdf-dev libmujs-dev libgumbo-dev libjbig2dec0-dev libopenjp2-7-dev
libharfbuzz-dev libfreetype-dev libjpeg-dev zlib1g-dev
libvips-dev nlohmann-json3-dev libdeflate-dev libisal-dev libspng-dev libidn-dev"
case "$1" in
  runtime) packages="$packages fonts-noto-cjk" ;;
  test) packages="$packages xvfb xauth pngcheck python3-pil
desktop-file-utils appstream dpkg-dev file" ;;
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
