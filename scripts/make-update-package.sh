#!/bin/bash
# Builds one package of the online update from a program folder (a build tree such as
# build-release/bin) and signs it.
#
#   scripts/make-update-package.sh PROGRAM_FOLDER PRIVATE_KEY OUTPUT [PATH...]
#
# OUTPUT is the package to write, named as the update list names it ("main-20261216.tar",
# "report2-20261216.tar"); beside it comes OUTPUT.sig, the detached Ed25519 signature. PATHs are
# files or folders inside PROGRAM_FOLDER that go into the package, laid out as they go into the
# installed program folder; without PATHs: the program files (vornex, vornex-batch,
# vornex-report, schema/, Report/, postcodes.dat and readme.htm when present). Never packed:
# user files (vornex.ini, the report-set ini, databases, logs, backups) and the public key.
#
# PRIVATE_KEY is the supplier's Ed25519 private key in PEM. It stays outside the repository and
# is read only by openssl. A key pair is made once with
#   openssl genpkey -algorithm ed25519 -out supplier-update.key
#   openssl pkey -in supplier-update.key -pubout -out update-key.pem
# and update-key.pem travels with every release (scripts/make-release.sh --public-key).
set -euo pipefail

usage() {
    sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

[ $# -ge 3 ] || usage
folder=$1
key=$2
output=$3
shift 3

name=$(basename -- "$output")
if ! [[ $name =~ ^[A-Za-z0-9][A-Za-z0-9._-]*\.tar(\.gz)?$ ]] || [ ${#name} -gt 100 ]; then
    echo "package name not allowed: $name (letters, digits, . _ -, ending in .tar or .tar.gz)" >&2
    exit 2
fi
[ -d "$folder" ] || { echo "no program folder: $folder" >&2; exit 2; }
[ -r "$key" ] || { echo "cannot read the private key: $key" >&2; exit 2; }

if [ $# -eq 0 ]; then
    for path in vornex vornex-batch vornex-report schema Report postcodes.dat readme.htm; do
        [ -e "$folder/$path" ] && set -- "$@" "$path"
    done
fi
[ $# -gt 0 ] || { echo "nothing to pack in $folder" >&2; exit 2; }

for path in "$@"; do
    case "/$path/" in
    //* | */../*)
        echo "not inside the program folder: $path" >&2
        exit 2
        ;;
    esac
    [ -e "$folder/$path" ] || { echo "missing: $folder/$path" >&2; exit 2; }
    if [ -n "$(find "$folder/$path" ! -type f ! -type d -print -quit)" ]; then
        echo "only plain files and folders can be packed: $path" >&2
        exit 2
    fi
done

compress=()
[[ $name == *.gz ]] && compress=(--gzip)
mkdir -p -- "$(dirname -- "$output")"
rm -f -- "$output" "$output.sig"
tar -C "$folder" --create --file "$output" "${compress[@]}" --owner=0 --group=0 --numeric-owner \
    --exclude='vornex.ini' --exclude='*.fdb' --exclude='*.fbk' --exclude='action.log' \
    --exclude='Error.SQL' --exclude='update-key.pem' --exclude='*.part' -- "$@"

# The signature covers the whole archive as it lies on the server.
openssl pkeyutl -sign -rawin -inkey "$key" -in "$output" -out "$output.sig"
# Checked at once with the public half, as the program will check it.
public=$(mktemp)
trap 'rm -f -- "$public"' EXIT
openssl pkey -in "$key" -pubout -out "$public"
openssl pkeyutl -verify -rawin -pubin -inkey "$public" -in "$output" -sigfile "$output.sig" >/dev/null

echo "$output"
echo "$output.sig"
