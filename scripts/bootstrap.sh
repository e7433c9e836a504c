#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running OrvantaRSS need.
# Only what is missing is installed; safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git python3
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
    libqt6opengl6-dev libgl-dev libxkbcommon-dev
    libxml2-dev libcurl4-openssl-dev libfreetype-dev zlib1g-dev rapidjson-dev nlohmann-json3-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev
    xfonts-shinonome fonts-ipafont-mincho fontconfig
    librsvg2-bin desktop-file-utils
    libcanberra-dev sound-theme-freedesktop dbus-daemon libglib2.0-dev libplist-dev
    clang-format clang lld libclang-rt-14-dev
    nghttp2-server openssl python3-lxml
    qt6-httpserver-dev qt6-websockets-dev libmicrohttpd-dev wrk
    chromium chromium-driver python3-selenium
    # file for CPack's dpkg-shlibdeps, help2man for the manual pages; the rest check the package
    file help2man lintian appstream systemd
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "bootstrap: installing ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq || true
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
