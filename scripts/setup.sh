#!/usr/bin/env bash
# Installs what the build and the tests need, and does nothing when it is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  libwebkit2gtk-4.1-dev libx11-dev libbrotli-dev nlohmann-json3-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick webkit2gtk-driver xdotool python3 python3-xlib dbus-daemon
  xclip ibus ibus-libpinyin ibus-gtk3 dbus-x11
  fcitx5 fcitx5-chinese-addons fcitx5-frontend-gtk3 fcitx5-pinyin
  chromium
  fonts-noto-color-emoji fonts-symbola fonts-noto-cjk
  desktop-file-utils openbox
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere than Debian with npm inside it; only a missing command counts.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's build tools, pinned by the lock file.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
