#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and the demo need.
# Idempotent: installs nothing and stays quiet when everything is already there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # the style check (scripts/check-style.sh)
  clang-format shellcheck git python3
  # unit tests
  libgtest-dev libgmock-dev
  # window framework, its translations and the fonts the dialogs ask for
  qt6-base-dev qt6-translations-l10n fonts-liberation2 fonts-ipafont-gothic
  # running the program without a desktop (demo and end-to-end tests)
  xvfb xauth
  # end-to-end test: keys and clicks through XTEST, screenshots; window properties and
  # another program's window for the boxes that stay in front
  xdotool imagemagick x11-utils
  # the urgency hint of the boxes, and the display check's handshake, on X11
  libxcb1-dev
  # the program on Wayland: Qt's Wayland platform, and Weston to run it under in a test;
  # gdb for the program's stacks when that test finds it still running at its end
  qt6-wayland weston gdb
  # install and package checks: icon pictures, .deb dependencies, desktop entry and metainfo
  librsvg2-bin dpkg-dev file desktop-file-utils appstream
  # locale sources: a test builds de_DE.UTF-8 with localedef when it is not installed
  locales
  # logind client for the reboot and the sleep hold; a private bus and a mock logind to test it
  libsystemd-dev dbus python3-dbusmock
  # SHA-256 of the package files (libcrypto)
  libssl-dev
  # JSON: the update history and the --json output
  nlohmann-json3-dev
  # the Ansible example, run against this machine by scripts/test-ansible.sh
  ansible-core
  # systemd-tmpfiles, which carries out the boot-time deletion entries in a test
  systemd
  # the manual page: scdoc writes it, man checks that it renders without a warning
  scdoc man-db
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
