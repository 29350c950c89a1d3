#!/usr/bin/env bash
# Installs the Debian packages that are needed, by need:
#   scripts/install-deps.sh [--run]   building and running the programs (run.sh)
#   scripts/install-deps.sh --test    on top: tests, benchmarks, sanitizers, fuzzing,
#                                     packaging, and the ru_RU.UTF-8 locale (test.sh)
# Nothing missing: it returns 0 at once. As root it uses apt-get; otherwise sudo (keeping
# DEBIAN_FRONTEND; without a terminal only when sudo needs no password). Without either it
# prints the one command to run and returns 1; without apt-get it names the packages.
set -euo pipefail
cd "$(dirname "$0")/.."

script=install-deps
logs=build/logs
# shellcheck source=scripts/steps.sh
. scripts/steps.sh

mode=run
case "${1:-}" in
    "" | --run) mode=run ;;
    --test) mode=test ;;
    *)
        echo "usage: scripts/install-deps.sh [--run | --test]" >&2
        exit 2
        ;;
esac

run_packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-gtk-platformtheme qt6-translations-l10n
    libjpeg62-turbo-dev libsqlite3-dev libxxhash-dev libpugixml-dev nlohmann-json3-dev
    fonts-dejavu-core
)
test_packages=(
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth xdotool x11-utils imagemagick
    clang libclang-rt-14-dev clang-format
    dpkg-dev fakeroot help2man systemd iproute2
    sqlite3 hyperfine locales
)
packages=("${run_packages[@]}")
[ "$mode" = test ] && packages+=("${test_packages[@]}")

locale_wanted=ru_RU.UTF-8
has_locale() { locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; }

if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
    echo "$script: this system has no apt-get. Install the equivalents of these Debian 12" \
        "packages with its package manager:" >&2
    echo "    ${packages[*]}" >&2
    [ "$mode" = test ] && echo "$script: and generate the $locale_wanted locale" >&2
    echo "$script: then run the script with KODRUN_SKIP_INSTALL=1" >&2
    exit 1
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
need_locale=0
[ "$mode" = test ] && ! has_locale && need_locale=1
if [ ${#missing[@]} -eq 0 ] && [ "$need_locale" = 0 ]; then
    exit 0
fi

# How to become root: as=(...) runs a command as root, or there is no way.
as=()
can=0
if [ "$(id -u)" -eq 0 ]; then
    can=1
elif command -v sudo >/dev/null 2>&1; then
    if [ -t 0 ]; then
        as=(sudo)
        can=1
    elif sudo -n true 2>/dev/null; then
        as=(sudo -n)
        can=1
    fi
fi

apt_line="apt-get install -y --no-install-recommends ${missing[*]}"
locale_line="(grep -qx '$locale_wanted UTF-8' /etc/locale.gen || echo '$locale_wanted UTF-8' >>/etc/locale.gen) && locale-gen"
if [ "$can" = 0 ]; then
    [ ${#missing[@]} -gt 0 ] && echo "$script: missing packages: ${missing[*]}" >&2
    [ "$need_locale" = 1 ] && echo "$script: missing: the $locale_wanted locale" >&2
    echo "$script: installing needs root, and there is no sudo here (or sudo wants a" \
        "password and there is no terminal). Run as root:" >&2
    [ ${#missing[@]} -gt 0 ] && echo "    apt-get update && $apt_line" >&2
    [ "$need_locale" = 1 ] && echo "    $locale_line" >&2
    exit 1
fi

# sudo resets the environment, so DEBIAN_FRONTEND goes on its command line.
apt=("${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
if [ ${#missing[@]} -gt 0 ]; then
    step apt-update "updating the package lists" "${apt[@]}" update -q
    step apt-install "installing ${#missing[@]} packages: ${missing[*]}" \
        "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi
if [ "$mode" = test ] && ! has_locale; then
    step locale "generating the $locale_wanted locale" "${as[@]}" sh -c "$locale_line"
    if ! has_locale; then
        echo "$script: the $locale_wanted locale is still missing (see $logs/locale.log)" >&2
        exit 1
    fi
fi
