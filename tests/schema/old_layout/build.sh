#!/usr/bin/env bash
# Builds a database of the layout before the dated upgrade scripts, with the fixture data.
#
#   build.sh <new database file> [<schema folder>]
#
# Tables come from make_table_old.sql beside this script; procedures, views and indexes from the
# current scripts of the schema folder (default: the repository's schema/), as the rebuild at
# connect time would make them on such a database before the dated scripts run. Uses isql-fb
# embedded, with whatever FIREBIRD and FIREBIRD_LOCK the caller has set. Exits non-zero on the
# first error.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
db=${1:?usage: build.sh <new database file> [<schema folder>]}
schema=${2:-$here/../../../schema}

[ ! -e "$db" ] || { echo "build.sh: $db exists already" >&2; exit 1; }
echo "CREATE DATABASE '$db' PAGE_SIZE 4096 DEFAULT CHARACTER SET SJIS_0208;" | isql-fb -q -bail

# Each file runs as one transaction, as the program's script runner does.
run() { (echo "SET AUTODDL OFF;"; cat "$1") | isql-fb -q -bail -ch UTF8 "$db"; }
run "$here/make_table_old.sql"
run "$schema/make_procedure.sql"
run "$schema/make_view.sql"
run "$schema/make_index.sql"
run "$here/data.sql"
