#!/usr/bin/env bash
# Checks the schema scripts against real embedded Firebird databases built with isql-fb.
#
#   check_schema.sh [--update] [<schema folder>]
#
# <schema folder> holds make_table.sql, make_procedure.sql, make_view.sql, make_index.sql and the
# dated upgrade scripts (default: the repository's schema/). --update rewrites the expected_*.txt
# listings from a fresh database instead of comparing; review the diff before keeping it.
#
# Prints PASS or FAIL per check and exits non-zero when any check failed.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
update=0
if [ "${1:-}" = "--update" ]; then
  update=1
  shift
fi
schema=$(cd "${1:-$here/../../schema}" && pwd) || exit 2

work=$(mktemp -d "${TMPDIR:-/tmp}/vornex-schema.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

pass() { echo "PASS: $1"; }
fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}
# same <check name> <expected text> <actual text>
same() {
  if [ "$2" == "$3" ]; then
    pass "$1"
  else
    fail "$1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -40 | sed 's/^/    /'
  fi
}

# A private Firebird root: the packaged engine, plugins and messages, but SuperClassic mode, so
# that several embedded sessions (the concurrency checks) may open one database file, and a lock
# folder of our own. The character-set module is copied: the engine refuses it through a link.
fbroot=""
for d in /usr/lib/*/firebird/3.0 /usr/lib/firebird/3.0 /opt/firebird; do
  if [ -f "$d/plugins/libEngine12.so" ]; then
    fbroot=$d
    break
  fi
done
if [ -z "$fbroot" ] || ! command -v isql-fb >/dev/null; then
  echo "FAIL: Firebird 3 engine (firebird3.0-server-core) and isql-fb (firebird3.0-utils) needed"
  exit 1
fi
mkdir -p "$work/fb/intl" "$work/lock"
for f in plugins lib UDF firebird.msg plugins.conf; do
  [ -e "$fbroot/$f" ] && ln -s "$(readlink -f "$fbroot/$f")" "$work/fb/$f"
done
cp "$(readlink -f "$fbroot/intl/fbintl.conf")" "$fbroot"/intl/libfbintl.so "$work/fb/intl/"
echo "ServerMode = SuperClassic" >"$work/fb/firebird.conf"
export FIREBIRD="$work/fb" FIREBIRD_LOCK="$work/lock"

# create <file>: a new database as the program creates one.
create() {
  echo "CREATE DATABASE '$1' PAGE_SIZE 4096 DEFAULT CHARACTER SET SJIS_0208;" | isql-fb -q -bail
}
# run <db> <script>: one script as one transaction, stopping at the first error, as the
# program's script runner does.
run() { (echo "SET AUTODDL OFF;"; cat "$2") | isql-fb -q -bail -ch UTF8 "$1" 2>&1; }
# sql <db> <statements>: the rows of single-column selects, one per line, without padding.
sql() {
  printf 'SET HEADING OFF;\n%s\n' "$2" | isql-fb -q -ch UTF8 "$1" 2>&1 |
    sed 's/^[[:space:]]*//; s/[[:space:]]*$//' | sed '/^$/d'
}

# The catalogue as one sorted listing: relations with their columns in order (type, character
# set, default, nullability), procedure parameters, triggers, unique keys and other indexes.
catalogue() {
  sql "$1" "
SELECT TRIM(IIF(r.RDB\$VIEW_BLR IS NULL, 'TABLE', 'VIEW')) || ' ' || TRIM(r.RDB\$RELATION_NAME)
       || ' ' || LPAD(ROW_NUMBER() OVER (PARTITION BY r.RDB\$RELATION_NAME
                                         ORDER BY rf.RDB\$FIELD_POSITION), 2, '0')
       || ' ' || TRIM(rf.RDB\$FIELD_NAME) || ' ' ||
       CASE f.RDB\$FIELD_TYPE
         WHEN 7 THEN 'SMALLINT' WHEN 8 THEN 'INTEGER' WHEN 16 THEN 'BIGINT'
         WHEN 27 THEN 'DOUBLE PRECISION' WHEN 35 THEN 'TIMESTAMP' WHEN 12 THEN 'DATE'
         WHEN 37 THEN 'VARCHAR(' || f.RDB\$CHARACTER_LENGTH || ')'
         WHEN 14 THEN 'CHAR(' || f.RDB\$CHARACTER_LENGTH || ')'
         WHEN 261 THEN 'BLOB SUB_TYPE ' || f.RDB\$FIELD_SUB_TYPE
         ELSE 'TYPE ' || f.RDB\$FIELD_TYPE END
       || COALESCE(' ' || TRIM(cs.RDB\$CHARACTER_SET_NAME), '')
       || COALESCE(' ' || CAST(COALESCE(rf.RDB\$DEFAULT_SOURCE, f.RDB\$DEFAULT_SOURCE)
                               AS VARCHAR(200)), '')
       || IIF(COALESCE(rf.RDB\$NULL_FLAG, f.RDB\$NULL_FLAG, 0) = 1, ' NOT NULL', '')
  FROM RDB\$RELATIONS r
  JOIN RDB\$RELATION_FIELDS rf ON rf.RDB\$RELATION_NAME = r.RDB\$RELATION_NAME
  JOIN RDB\$FIELDS f ON f.RDB\$FIELD_NAME = rf.RDB\$FIELD_SOURCE
  LEFT JOIN RDB\$CHARACTER_SETS cs ON cs.RDB\$CHARACTER_SET_ID = f.RDB\$CHARACTER_SET_ID
        AND f.RDB\$FIELD_TYPE IN (14, 37, 261)
 WHERE COALESCE(r.RDB\$SYSTEM_FLAG, 0) = 0
 ORDER BY 1;
SELECT 'PROCEDURE ' || TRIM(p.RDB\$PROCEDURE_NAME) || ' ' || p.RDB\$PROCEDURE_TYPE
       || IIF(pp.RDB\$PARAMETER_TYPE = 0, ' IN ', ' OUT ') || pp.RDB\$PARAMETER_NUMBER
       || ' ' || TRIM(pp.RDB\$PARAMETER_NAME) || ' ' ||
       CASE f.RDB\$FIELD_TYPE
         WHEN 8 THEN 'INTEGER' WHEN 16 THEN 'BIGINT' WHEN 27 THEN 'DOUBLE PRECISION'
         WHEN 35 THEN 'TIMESTAMP' WHEN 37 THEN 'VARCHAR(' || f.RDB\$CHARACTER_LENGTH || ')'
         ELSE 'TYPE ' || f.RDB\$FIELD_TYPE END
  FROM RDB\$PROCEDURES p
  JOIN RDB\$PROCEDURE_PARAMETERS pp ON pp.RDB\$PROCEDURE_NAME = p.RDB\$PROCEDURE_NAME
  JOIN RDB\$FIELDS f ON f.RDB\$FIELD_NAME = pp.RDB\$FIELD_SOURCE
 WHERE COALESCE(p.RDB\$SYSTEM_FLAG, 0) = 0
 ORDER BY 1;
SELECT 'TRIGGER ' || TRIM(RDB\$TRIGGER_NAME) || ' ON ' || TRIM(RDB\$RELATION_NAME)
       || ' TYPE ' || RDB\$TRIGGER_TYPE || ' INACTIVE ' || COALESCE(RDB\$TRIGGER_INACTIVE, 0)
  FROM RDB\$TRIGGERS WHERE COALESCE(RDB\$SYSTEM_FLAG, 0) = 0 ORDER BY 1;
SELECT 'KEY ' || TRIM(c.RDB\$RELATION_NAME) || ' ' || TRIM(c.RDB\$CONSTRAINT_NAME) || ' '
       || TRIM(c.RDB\$CONSTRAINT_TYPE) || ' ' || (s.RDB\$FIELD_POSITION + 1) || ' '
       || TRIM(s.RDB\$FIELD_NAME)
  FROM RDB\$RELATION_CONSTRAINTS c
  JOIN RDB\$INDEX_SEGMENTS s ON s.RDB\$INDEX_NAME = c.RDB\$INDEX_NAME
  JOIN RDB\$RELATIONS r ON r.RDB\$RELATION_NAME = c.RDB\$RELATION_NAME
 WHERE c.RDB\$CONSTRAINT_TYPE IN ('UNIQUE', 'PRIMARY KEY')
   AND COALESCE(r.RDB\$SYSTEM_FLAG, 0) = 0 ORDER BY 1;
SELECT 'INDEX ' || TRIM(i.RDB\$RELATION_NAME) || ' ' || TRIM(i.RDB\$INDEX_NAME)
       || TRIM(TRAILING FROM IIF(i.RDB\$UNIQUE_FLAG = 1, ' UNIQUE', ''))
       || TRIM(TRAILING FROM IIF(COALESCE(i.RDB\$INDEX_TYPE, 0) = 1, ' DESC', ''))
       || TRIM(TRAILING FROM IIF(COALESCE(i.RDB\$INDEX_INACTIVE, 0) = 1, ' INACTIVE', ''))
       || ' ' || (s.RDB\$FIELD_POSITION + 1) || ' ' || TRIM(s.RDB\$FIELD_NAME)
  FROM RDB\$INDICES i
  JOIN RDB\$INDEX_SEGMENTS s ON s.RDB\$INDEX_NAME = i.RDB\$INDEX_NAME
 WHERE COALESCE(i.RDB\$SYSTEM_FLAG, 0) = 0
   AND NOT EXISTS (SELECT 1 FROM RDB\$RELATION_CONSTRAINTS c
                    WHERE c.RDB\$INDEX_NAME = i.RDB\$INDEX_NAME)
 ORDER BY 1;"
}

# Every row of every table, one line per row, over the columns that <columns db> names (by
# default the database's own), so that an upgraded database can be compared with its former self.
dump() {
  local db=$1 cols_db=${2:-$1} stmt=""
  local tbl col prev="" expr=""
  while read -r tbl col; do
    if [ "$tbl" != "$prev" ] && [ -n "$prev" ]; then
      stmt+="SELECT '$prev' $expr FROM $prev ORDER BY 1;"$'\n'
      expr=""
    fi
    expr+=" || '|' || COALESCE(CAST($col AS VARCHAR(500)), '~')"
    prev=$tbl
  done < <(sql "$cols_db" "SELECT TRIM(r.RDB\$RELATION_NAME) || ' ' || TRIM(f.RDB\$FIELD_NAME)
      FROM RDB\$RELATIONS r JOIN RDB\$RELATION_FIELDS f ON f.RDB\$RELATION_NAME = r.RDB\$RELATION_NAME
     WHERE r.RDB\$VIEW_BLR IS NULL AND COALESCE(r.RDB\$SYSTEM_FLAG, 0) = 0
     ORDER BY r.RDB\$RELATION_NAME, f.RDB\$FIELD_POSITION;")
  [ -z "$prev" ] || stmt+="SELECT '$prev' $expr FROM $prev ORDER BY 1;"
  sql "$db" "$stmt"
}

# The customer ledger's query for May 2024 over every customer code.
ledger() {
  sql "$1" "SELECT DM10_CODE || '|' || COALESCE(M10_NAME, '') || '|' || CAST(DDATE AS DATE)
       || '|' || CAST(DCODE AS BIGINT) || '|' || DNKBN || '|' || DTIKETTO || '|' || DFNAME
       || '|' || DTNAME || '|' || DBIKOU || '|' || CAST(DAMOUNT AS BIGINT)
       || '|' || CAST(DKOUSOKU AS BIGINT)
  FROM T11T20V left join M10v on DM10_CODE=M10_code
 WHERE DDATE BETWEEN '2024-05-01' and '2024-05-31'
   AND DM10_CODE BETWEEN '0001' and '9999'
 ORDER BY DM10_CODE, DDATE, DNKBN;"
}

# The invoice print query for invoices 501, 502 and 999 (no such invoice).
invoices() {
  local n
  for n in 501 502 999; do
    echo "invoice $n"
    sql "$1" "SELECT CAST(b.T40_CODE AS BIGINT) || '|' || b.T40_M10_CODE || '|'
       || CAST(b.T40_DATE AS DATE) || '|' || CAST(b.T40_KURI AS BIGINT) || '|'
       || CAST(b.T40_NYUU AS BIGINT) || '|' || CAST(b.T40_URI AS BIGINT)
       || '|' || EXTRACT(DAY FROM b.T40_DATE)
       || '|' || (select count(*) from T11v where T11_T40_CODE=T40_CODE)
       || '|' || c.M10_NAME || '|' || c.M10_POST || '|' || a.rKBN
       || '|' || CAST(a.rDATE AS DATE) || '|' || a.rTIKETTO || '|' || a.rFNAME || '|'
       || a.rTNAME || '|' || CAST(a.rAMOUNT AS BIGINT) || '|' || a.rMUSEN || '|' || a.rBIKOU
       || '|' || a.rNKBN
  from SEIKYUMEISAI($n) a
  left join T40v b on (RT40_CODE=T40_CODE)
  left join M10V c on (T40_M10_CODE=M10_CODE)
 order by RKBN, RDATE;"
  done
}

# Saving three times and then deleting, as the record base does it, on a master (text code) and
# on a three-line payment voucher; each shift runs in descending history order. Rolled back.
history_shift() {
  sql "$1" "
INSERT INTO M20 (M20_CODE, M20_NAME) VALUES ('05', 'A');
UPDATE M20 SET M20_HISTORY = M20_HISTORY + 1 WHERE M20_CODE = '05' ORDER BY M20_HISTORY DESC;
INSERT INTO M20 (M20_CODE, M20_NAME) VALUES ('05', 'B');
UPDATE M20 SET M20_HISTORY = M20_HISTORY + 1 WHERE M20_CODE = '05' ORDER BY M20_HISTORY DESC;
INSERT INTO M20 (M20_CODE, M20_NAME) VALUES ('05', 'C');
SELECT 'M20V ' || M20_NAME FROM M20V WHERE M20_CODE = '05';
UPDATE M20 SET M20_HISTORY = M20_HISTORY + 1 WHERE M20_CODE = '05' ORDER BY M20_HISTORY DESC;
SELECT 'M20 ' || CAST(LIST(M20_HISTORY || M20_NAME, ' ') AS VARCHAR(200)) FROM
  (SELECT M20_HISTORY, M20_NAME FROM M20 WHERE M20_CODE = '05' ORDER BY 1);
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 3) DO
  BEGIN
    UPDATE T20 SET T20_HISTORY = T20_HISTORY + 1 WHERE T20_CODE = 90 ORDER BY T20_HISTORY DESC;
    INSERT INTO T20 (T20_CODE, T20_DATE, T20_M10_CODE, T20_KUBUN, T20_AMOUNT, T20_LINE)
      VALUES (90, '2024-05-25', '0001', 1, 100 + :I, 0);
    INSERT INTO T20 (T20_CODE, T20_DATE, T20_M10_CODE, T20_KUBUN, T20_AMOUNT, T20_LINE)
      VALUES (90, '2024-05-25', '0001', 3, 200 + :I, 1);
    INSERT INTO T20 (T20_CODE, T20_DATE, T20_M10_CODE, T20_KUBUN, T20_AMOUNT, T20_LINE)
      VALUES (90, '2024-05-25', '0001', 7, 300 + :I, 2);
    I = I + 1;
  END
END^
SET TERM ; ^
SELECT 'T20V ' || CAST(LIST(CAST(T20_AMOUNT AS INTEGER), ' ') AS VARCHAR(200)) FROM
  (SELECT T20_AMOUNT FROM T20V WHERE T20_CODE = 90 ORDER BY T20_LINE);
UPDATE T20 SET T20_HISTORY = T20_HISTORY + 1 WHERE T20_CODE = 90 ORDER BY T20_HISTORY DESC;
SELECT 'T20 ' || CAST(LIST(T20_LINE || ':' || T20_HISTORY, ' ') AS VARCHAR(200)) FROM
  (SELECT T20_LINE, T20_HISTORY FROM T20 WHERE T20_CODE = 90 ORDER BY 1, 2);
ROLLBACK;"
}
history_expected="M20V C
M20 1C 2B 3A
T20V 102 202 302
T20 0:1 0:2 0:3 1:1 1:2 1:3 2:1 2:2 2:3"

# The drop steps of the schema rebuild: each statement alone, committed at once, refusals ignored.
drop_step() {
  local db=$1 query=$2 verb=$3
  sql "$db" "$query" | sed "s/^/$verb /; s/\$/;/" | isql-fb -q -ch UTF8 "$db" >/dev/null 2>&1
  return 0
}
drop_indexes() {
  drop_step "$1" "SELECT TRIM(RDB\$INDEX_NAME) FROM RDB\$INDICES
                   WHERE NOT (RDB\$INDEX_NAME LIKE 'RDB%');" "DROP INDEX"
}
drop_views() {
  drop_step "$1" "SELECT TRIM(RDB\$RELATION_NAME) FROM RDB\$RELATIONS
                   WHERE RDB\$VIEW_SOURCE IS NOT NULL AND RDB\$SYSTEM_FLAG = 0
                   ORDER BY RDB\$RELATION_NAME DESC;" "DROP VIEW"
}
drop_procedures() {
  drop_step "$1" "SELECT DISTINCT TRIM(RDB\$PROCEDURE_NAME) FROM RDB\$PROCEDURE_PARAMETERS;" \
    "DROP PROCEDURE"
  drop_step "$1" "SELECT DISTINCT TRIM(RDB\$DEPENDENT_NAME) FROM RDB\$DEPENDENCIES
                   WHERE RDB\$DEPENDENT_TYPE = 2
                     AND NOT (RDB\$DEPENDENT_NAME LIKE 'CHECK_%');" "DROP TRIGGER"
}

# apply <db> <script> <probe>: a dated upgrade as the program applies it.
apply_upgrade() {
  local db=$1 script=$2 probe=$3 out
  if grep -q 'Column unknown\|divide by zero' <<<"$(sql "$db" "$probe")"; then
    pass "$(basename "$script"): its probe fails before"
  else
    fail "$(basename "$script"): its probe fails before"
  fi
  if out=$(run "$db" "$schema/$script"); then
    pass "$(basename "$script") runs as one transaction"
  else
    fail "$(basename "$script") runs as one transaction"
    echo "$out" | sed 's/^/    /'
  fi
  if grep -q -i 'error\|unknown' <<<"$(sql "$db" "$probe")"; then
    fail "$(basename "$script"): its probe succeeds after"
  else
    pass "$(basename "$script"): its probe succeeds after"
  fi
}

# ---- A new database, as the program creates one ------------------------------------------------
db=$work/fresh.fdb
if create "$db" >/dev/null; then
  out=""
  for s in make_table make_procedure make_view make_index; do
    out+=$(run "$db" "$schema/$s.sql") || out+=" ($s.sql failed)"
  done
  same "new database: tables, procedures, views, indexes run without error" "" "$out"
else
  fail "new database: CREATE DATABASE"
  exit 1
fi

same "new database: page size 4096, character set SJIS_0208" "4096 SJIS_0208" \
  "$(sql "$db" "SELECT m.MON\$PAGE_SIZE || ' ' || TRIM(d.RDB\$CHARACTER_SET_NAME)
                  FROM MON\$DATABASE m CROSS JOIN RDB\$DATABASE d;")"

listing=$(catalogue "$db")
if [ $update = 1 ]; then
  printf '%s\n' "$listing" >"$here/expected_catalogue.txt"
fi
same "new database: catalogue as expected_catalogue.txt" \
  "$(cat "$here/expected_catalogue.txt")" "$listing"

same "index names do not begin with RDB (the index drop step keeps those)" "" \
  "$(sql "$db" "SELECT RDB\$INDEX_NAME FROM RDB\$INDICES i WHERE i.RDB\$INDEX_NAME LIKE 'RDB%'
                 AND COALESCE(i.RDB\$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS (SELECT 1 FROM
                 RDB\$RELATION_CONSTRAINTS c WHERE c.RDB\$INDEX_NAME = i.RDB\$INDEX_NAME);")"

same "fixture data loads" "" "$(run "$db" "$here/old_layout/data.sql")"

same "text columns hold their width in Shift-JIS bytes (half-width kana, full-width)" "" \
  "$(sql "$db" "
INSERT INTO M10 (M10_CODE, M10_KANA, M10_NAME, M10_ADD1, M10_TEL)
  VALUES ('0009', 'ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄ', '全角で二十文字の得意先名称を入れてみます',
          '東京都千代田区丸の内一丁目一番一号ビル内', '03-1234-5678-9012345');
INSERT INTO M20 (M20_CODE, M20_NAME) VALUES ('09', '第二営業部門');
INSERT INTO T11 (T11_CODE, T11_NO, T11_M40_FNAME, T11_M40_TNAME, T11_BIKOU, T11_TIKETTO)
  VALUES (9, 1, '羽田第一タ', '新宿駅西口', '深夜早朝割', 'ABCDEFGHIJ');
ROLLBACK;")"

same "billing flags take 1 and '1' alike" "0002|0|2024-05-31
1|1" "$(sql "$db" "
SELECT DISTINCT T11_M10_CODE || '|' || CAST(T11_T40_CODE AS INTEGER) || '|' || CAST(T11_SDATE AS DATE)
  FROM T11V WHERE T11_SDATE <= '2024-05-31' and ( T11_SYSEIF='1' or T11_T40_CODE=0);
UPDATE T11 SET T11_SYSEIF='0', T11_T40_CODE=502
 WHERE T11_M10_CODE='0002' and T11_SDATE='2024-05-31' and T11_HISTORY=0;
UPDATE T40 SET T40_CALC='1' WHERE T40_M10_CODE='0002' and T40_DATE>'2024-05-01' and T40_HISTORY=0;
SELECT (SELECT COUNT(*) FROM T11V WHERE T11_SYSEIF=0 AND T11_T40_CODE=502) || '|'
       || (SELECT T40_CALC FROM T40V WHERE T40_CODE=502 AND T40_CALC=1) FROM RDB\$DATABASE;
ROLLBACK;")"

same "versions shift in descending history order under the unique keys" \
  "$history_expected" "$(history_shift "$db")"

ledger_out=$(ledger "$db")
invoice_out=$(invoices "$db")
if [ $update = 1 ]; then
  printf '%s\n' "$ledger_out" >"$here/expected_ledger.txt"
  printf '%s\n' "$invoice_out" >"$here/expected_invoice.txt"
fi
same "T11T20V: the customer ledger query as expected_ledger.txt" \
  "$(cat "$here/expected_ledger.txt")" "$ledger_out"
same "SEIKYUMEISAI: the invoice print query as expected_invoice.txt" \
  "$(cat "$here/expected_invoice.txt")" "$invoice_out"

# ---- INCICD ------------------------------------------------------------------------------------
# The control-settings routine inserts the counter row and draws in the same transaction. NO WAIT:
# a draw that waited on its own transaction would fail here instead of hanging.
same "INCICD: a counter prepared with 1 in the caller's transaction yields 1, 2, 3" "1
2
3" "$(sql "$db" "SET TRANSACTION NO WAIT;
SELECT C30_KBN FROM C30V WHERE C30_KBN = '77' ORDER BY C30_KBN;
INSERT INTO C30 (C30_KBN, C30_CODE) VALUES ('77', 1);
SELECT ICD FROM INCICD('77');
SELECT ICD FROM INCICD('77');
SELECT ICD FROM INCICD('77');
COMMIT;" | grep -v '^Rolling back')"

same "INCICD: a missing counter is created, yields 1 then 2" "1
icd:zz|zz|2|0
2" "$(sql "$db" "SELECT ICD FROM INCICD('zz');
COMMIT;
SELECT C30_KEY || '|' || C30_KBN || '|' || C30_CODE || '|' || C30_HISTORY FROM C30
 WHERE C30_KBN = 'zz';
SELECT ICD FROM INCICD('zz');
COMMIT;")"

if grep -q 'UQ_C30' <<<"$(sql "$db" "INSERT INTO C30 (C30_KBN, C30_CODE) VALUES ('zz', 1);")"; then
  pass "INCICD: a second counter row for the same key is refused"
else
  fail "INCICD: a second counter row for the same key is refused"
fi

# Clerk A draws and keeps the transaction open; clerk B, who never waits (NO WAIT), draws three
# numbers meanwhile; then A draws again and commits.
cat >"$work/clerk_b.sql" <<'EOF'
SET HEADING OFF;
SET TRANSACTION NO WAIT;
SELECT 'B ' || ICD FROM INCICD('66');
SELECT 'B ' || ICD FROM INCICD('66');
SELECT 'B ' || ICD FROM INCICD('66');
COMMIT;
EOF
same "INCICD: a clerk drawing never waits for another clerk's open transaction" "A 1
B 2
B 3
B 4
A 5" "$(sql "$db" "SELECT 'A ' || ICD FROM INCICD('66');
SHELL isql-fb -q -ch UTF8 $db -i $work/clerk_b.sql;
SELECT 'A ' || ICD FROM INCICD('66');
COMMIT;" | grep -v '^Rolling back')"

# Clerk A prepares a new counter in an open transaction (as the control-settings routine does);
# clerk C, drawing the same counter meanwhile, finds no row, tries to create it and waits on A's
# key; A draws and commits, and C must then take the next number instead of failing.
cat >"$work/clerk_c.sql" <<EOF
SET HEADING OFF;
SELECT 'C ' || ICD FROM INCICD('44');
COMMIT;
SHELL touch $work/clerk_c.done;
EOF
cat >"$work/wait_for_clerk_c.sh" <<EOF
for i in \$(seq 600); do
  printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM MON\$STATEMENTS WHERE MON\$STATE = 1
    AND MON\$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON\$SQL_TEXT CONTAINING %s;\n' "'INCICD'" |
    isql-fb -q "$db" | grep -q '[1-9]' && exit 0
  sleep 0.1
done
EOF
a_out=$(sql "$db" "INSERT INTO C30 (C30_KBN, C30_CODE) VALUES ('44', 1);
SHELL sh -c 'isql-fb -q -ch UTF8 $db -i $work/clerk_c.sql >$work/clerk_c.out 2>&1 &';
SHELL sh $work/wait_for_clerk_c.sh;
SELECT 'A ' || ICD FROM INCICD('44');
COMMIT;")
for _ in $(seq 600); do
  [ -e "$work/clerk_c.done" ] && break
  sleep 0.1
done
same "INCICD: two clerks creating the same counter at once get 1 and 2" "A 1
C 2" "$a_out
$(sed 's/^[[:space:]]*//; s/[[:space:]]*$//; /^$/d' "$work/clerk_c.out")"

{
  echo "SET HEADING OFF;"
  for _ in $(seq 200); do echo "SELECT ICD FROM INCICD('55');"; done
  echo "COMMIT;"
} >"$work/draw.sql"
isql-fb -q -ch UTF8 "$db" -i "$work/draw.sql" >"$work/draw1.out" 2>&1 &
p1=$!
isql-fb -q -ch UTF8 "$db" -i "$work/draw.sql" >"$work/draw2.out" 2>&1 &
p2=$!
wait $p1
wait $p2
same "INCICD: two sessions drawing 200 numbers each at once get 1 to 400, none twice" \
  "$(seq 400)" "$(cat "$work/draw1.out" "$work/draw2.out" | sed 's/[[:space:]]//g;/^$/d' |
    sort -n)"

# ---- Rebuild of procedures, views and indexes at connect time ----------------------------------
same "counter '07' continues from the stored value" "4" "$(sql "$db" "SELECT ICD FROM INCICD('07');
COMMIT;")"
before=$(dump "$db")
drop_indexes "$db"
drop_views "$db"
drop_procedures "$db"
same "rebuild: the drop steps leave no view, procedure or trigger" "0" \
  "$(sql "$db" "SELECT (SELECT COUNT(*) FROM RDB\$RELATIONS WHERE RDB\$VIEW_BLR IS NOT NULL
                          AND RDB\$SYSTEM_FLAG = 0)
                     + (SELECT COUNT(*) FROM RDB\$PROCEDURES WHERE RDB\$SYSTEM_FLAG = 0)
                     + (SELECT COUNT(*) FROM RDB\$TRIGGERS WHERE RDB\$SYSTEM_FLAG = 0)
                  FROM RDB\$DATABASE;")"
out=""
drop_indexes "$db"
out+=$(run "$db" "$schema/make_index.sql")
drop_views "$db"
out+=$(run "$db" "$schema/make_view.sql")
drop_procedures "$db"
out+=$(run "$db" "$schema/make_procedure.sql")
same "rebuild: indexes, views, procedures re-created without error" "" "$out"
same "rebuild: catalogue unchanged" "$(cat "$here/expected_catalogue.txt")" "$(catalogue "$db")"
same "rebuild: every table keeps its rows" "$before" "$(dump "$db")"
same "rebuild: counter '07' continues" "5" "$(sql "$db" "SELECT ICD FROM INCICD('07');
COMMIT;")"

out=$(run "$db" "$schema/Ver2_23_02_20.sql")$(run "$db" "$schema/Ver2_23_03_07.sql")$(run "$db" "$schema/Ver2_26_12_16.sql")$(run "$db" "$schema/Ver2_26_12_16b.sql")$(run "$db" "$schema/Ver2_26_12_18.sql")
same "dated scripts on an up-to-date database: no error" "" "$out"
same "dated scripts on an up-to-date database: catalogue unchanged" \
  "$(cat "$here/expected_catalogue.txt")" "$(catalogue "$db")"

# ---- A database of the older layout, upgraded by the dated scripts -----------------------------
old=$work/old.fdb
if out=$(bash "$here/old_layout/build.sh" "$old" "$schema" 2>&1); then
  pass "older layout: built, with the current procedure, view and index scripts"
else
  fail "older layout: built, with the current procedure, view and index scripts"
  echo "$out" | sed 's/^/    /'
  echo "$failures check(s) failed"
  exit 1
fi
cp "$old" "$work/old-before.fdb"
before=$(dump "$old")
apply_upgrade "$old" Ver2_23_02_20.sql "select T10_KOUSOKU from T10 rows 1;"
apply_upgrade "$old" Ver2_23_03_07.sql "select T20_LINE from T20 rows 1;"
# The older layout has today's procedures: its counters are taken back to the single-number
# procedure of before the counter upgrade.
sql "$old" "DROP PROCEDURE INCICD; DROP PROCEDURE INCICD_N; COMMIT;" >/dev/null
run "$old" "$here/old_layout/incicd_old.sql" >/dev/null
apply_upgrade "$old" Ver2_26_12_16.sql \
  "select 1/(select count(*) from RDB\$PROCEDURES where RDB\$PROCEDURE_NAME = 'INCICD_N') from RDB\$DATABASE;"
# Its indexes are today's too: it is given the history indexes of before their removal.
for t in C30 M10 M20 M30 M40 M50 T10 T11 T20 T30 T40; do
  sql "$old" "CREATE INDEX IX_${t}_HISTORY ON $t (${t}_HISTORY); COMMIT;" >/dev/null
done
apply_upgrade "$old" Ver2_26_12_16b.sql \
  "select 1/(1-(select count(*) from RDB\$INDICES where RDB\$INDEX_NAME = 'IX_T11_HISTORY')) from RDB\$DATABASE;"
same "older layout upgraded: catalogue equals a new database's" \
  "$(cat "$here/expected_catalogue.txt")" "$(catalogue "$old")"
same "older layout upgraded: every row keeps its values" "$before" \
  "$(dump "$old" "$work/old-before.fdb")"
same "older layout upgraded: added columns read 0" "0" \
  "$(sql "$old" "SELECT (SELECT COUNT(*) FROM T10 WHERE T10_KOUSOKU <> 0)
                      + (SELECT COUNT(*) FROM T10B WHERE T10_KOUSOKU <> 0)
                      + (SELECT COUNT(*) FROM T11B WHERE T11_KOUSOKU <> 0)
                      + (SELECT COUNT(*) FROM T20 WHERE T20_LINE <> 0) FROM RDB\$DATABASE;")"
same "older layout upgraded: three-line vouchers shift under the new row identity" \
  "$history_expected" "$(history_shift "$old")"
same "older layout upgraded: customer ledger as on a new database" \
  "$(cat "$here/expected_ledger.txt")" "$(ledger "$old")"
same "older layout upgraded: invoice detail as on a new database" \
  "$(cat "$here/expected_invoice.txt")" "$(invoices "$old")"
same "older layout upgraded: counter '07' continues" "4" \
  "$(sql "$old" "SELECT ICD FROM INCICD('07'); COMMIT;")"

if [ $failures -eq 0 ]; then
  echo "All schema checks passed."
  exit 0
fi
echo "$failures schema check(s) failed."
exit 1
