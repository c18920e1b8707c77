#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing the program needs.
# Idempotent and non-interactive: when everything is present it installs nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
  libsqlcipher-dev sqlcipher libssl-dev
  libpq-dev postgresql-15
  libzint-dev libzxing-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth poppler-utils fonts-dejavu-core
  qt6-translations-l10n appstream
  lintian desktop-file-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Instalando: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
