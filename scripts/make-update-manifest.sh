#!/bin/bash
# Writes and signs the manifest of one online update: "lastupdate" and "lastupdate.sig" beside
# the packages.
#
#   scripts/make-update-manifest.sh PRIVATE_KEY VERSION MAIN_PACKAGE [REPORT_PACKAGE...]
#
# VERSION is the new program's version, dotted whole numbers ("2.25.0.1"); the program installs
# an update only when its version is above the installed one, so every update needs a higher
# version than the last. The packages are made by scripts/make-update-package.sh; the manifest
# names each by its file name with its SHA-256, the main package first, and is written in the
# folder of the main package. Upload the packages, "lastupdate" and "lastupdate.sig".
#
# PRIVATE_KEY is the supplier's Ed25519 private key in PEM (see make-update-package.sh).
set -euo pipefail

usage() {
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

[ $# -ge 3 ] || usage
key=$1
version=$2
shift 2

if ! [[ $version =~ ^[0-9]{1,9}(\.[0-9]{1,9}){0,5}$ ]]; then
    echo "version not allowed: $version (dotted whole numbers such as 2.25.0.1)" >&2
    exit 2
fi
[ -r "$key" ] || { echo "cannot read the private key: $key" >&2; exit 2; }

folder=$(dirname -- "$1")
manifest="$folder/lastupdate"
{
    printf 'version %s\n' "$version"
    for package in "$@"; do
        name=$(basename -- "$package")
        if ! [[ $name =~ ^[A-Za-z0-9][A-Za-z0-9._-]*\.tar(\.gz)?$ ]] || [ ${#name} -gt 100 ]; then
            echo "package name not allowed: $name" >&2
            exit 2
        fi
        [ -f "$package" ] || { echo "missing: $package" >&2; exit 2; }
        printf '%s  %s\n' "$(sha256sum -- "$package" | cut -d' ' -f1)" "$name"
    done
} >"$manifest.tmp"
mv -f -- "$manifest.tmp" "$manifest"

openssl pkeyutl -sign -rawin -inkey "$key" -in "$manifest" -out "$manifest.sig"
public=$(mktemp)
trap 'rm -f -- "$public"' EXIT
openssl pkey -in "$key" -pubout -out "$public"
openssl pkeyutl -verify -rawin -pubin -inkey "$public" -in "$manifest" -sigfile "$manifest.sig" \
    >/dev/null

echo "$manifest"
echo "$manifest.sig"
