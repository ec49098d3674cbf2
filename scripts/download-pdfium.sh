#!/usr/bin/env bash
# Fetches a pinned upstream Pdfium build for this machine's architecture and installs its
# libpdfium.so into pdfium/prebuilt/, from where the next build places it beside the executable
# instead of our Poppler-based one. Anything whose SHA-256 differs from the pin is refused and
# nothing is installed.
#
#   scripts/download-pdfium.sh                     download, verify, install
#   scripts/download-pdfium.sh --archive FILE      verify and install a local copy of the archive
#   scripts/download-pdfium.sh --dest DIR          install into DIR instead of pdfium/prebuilt
#
# PDFIUM_ARCHIVE=FILE has the same effect as --archive FILE.
set -euo pipefail

RELEASE="chromium/8125"
BASE_URL="https://github.com/bblanchon/pdfium-binaries/releases/download/chromium%2F8125"

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$repo_root/pdfium/prebuilt"
archive="${PDFIUM_ARCHIVE:-}"

die() {
  echo "download-pdfium: $*" >&2
  exit 1
}

while (($#)); do
  case "$1" in
    --archive) [[ $# -ge 2 ]] || die "--archive needs a file"; archive="$2"; shift 2 ;;
    --dest) [[ $# -ge 2 ]] || die "--dest needs a folder"; dest="$2"; shift 2 ;;
    -h|--help) sed -n '2,12p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) die "unknown argument: $1" ;;
  esac
done

case "$(uname -m)" in
  x86_64|amd64)
    asset="pdfium-linux-x64.tgz"
    sha256="e1c3ce6e270cb5e0c20816b379ad9f2c1309972697c505f508de92bf5e7d6659"
    ;;
  aarch64|arm64)
    asset="pdfium-linux-arm64.tgz"
    sha256="8b8818f2ec57d1b213d952ca6d7f0ffeca9d0110487d0e20ad83ba918bc92efa"
    ;;
  *) die "no pinned Pdfium build for architecture $(uname -m)" ;;
esac

command -v sha256sum >/dev/null || die "sha256sum is required"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [[ -n "$archive" ]]; then
  [[ -f "$archive" ]] || die "no such archive: $archive"
  cp -- "$archive" "$work/$asset"
else
  url="$BASE_URL/$asset"
  echo "download-pdfium: fetching $url ($RELEASE)"
  if command -v curl >/dev/null; then
    curl --fail --location --proto '=https' --tlsv1.2 --silent --show-error -o "$work/$asset" "$url" ||
      die "download failed: $url"
  elif command -v wget >/dev/null; then
    wget --https-only -q -O "$work/$asset" "$url" || die "download failed: $url"
  else
    die "curl or wget is required"
  fi
fi

actual="$(sha256sum "$work/$asset" | cut -d' ' -f1)"
if [[ "$actual" != "$sha256" ]]; then
  die "SHA-256 mismatch for $asset: expected $sha256, got $actual; nothing installed"
fi

# Only the library and its licence are taken from the verified archive.
tar -xzf "$work/$asset" -C "$work" lib/libpdfium.so ||
  die "$asset does not hold lib/libpdfium.so"
tar -xzf "$work/$asset" -C "$work" LICENSE 2>/dev/null || true

mkdir -p "$dest"
install -m 0755 "$work/lib/libpdfium.so" "$dest/.libpdfium.so.part"
mv -f "$dest/.libpdfium.so.part" "$dest/libpdfium.so"
[[ -f "$work/LICENSE" ]] && install -m 0644 "$work/LICENSE" "$dest/LICENSE.pdfium"
echo "download-pdfium: installed Pdfium $RELEASE into $dest; rebuild to place it beside the executable"
