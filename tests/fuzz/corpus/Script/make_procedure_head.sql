/*
  Vornex procedures and triggers.

  Before this script runs, the schema step drops every procedure that has parameters and every
  trigger that depends on something, so everything here is re-created on each run; CREATE OR
  ALTER keeps the script re-runnable when a drop was refused. Nothing here reads a view, so the
  view step may drop and rebuild the views in any order. Counters live in C30 rows and survive.

  The rebuild at connect time runs before the dated upgrade scripts, so nothing here may name a
  column those scripts add (T10_KOUSOKU, T20_LINE).
*/

SET TERM ^ ;

/*
  Counter rows are inserted with C30_KBN (the counter key) and C30_CODE only; this gives them the
  key 'icd:' || C30_KBN, so the unique key (C30_KEY, C30_HISTORY) refuses a second live row for
  the same counter. Settings rows always carry their own key and are left alone.
*/
CREATE OR ALTER TRIGGER C30_COUNTER_KEY FOR C30
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.C30_KEY IS NULL AND NEW.C30_CODE IS NOT NULL) THEN
    NEW.C30_KEY = 'icd:' || NEW.C30_KBN;
END^

/*
  INCICD_N(key, n): draws the next n numbers of a counter, e.g. '07' report numbers, '08'
  payment vouchers, '09' invoices. Returns one row whose ICD is the first of them, the counter's
  value before the increment, so a counter prepared with C30_CODE 1 yields 1, 2, 3 ... drawn one
  at a time, and 1 then 4 drawn three at a time. A missing counter is created and yields 1.
  n = 0 answers the next number without drawing it; no n, or one below 0, draws one.

  Drawing many numbers at once costs one autonomous commit instead of one per number: the
  billing run reserves the numbers of the invoices a step will create this way.

  Numbers must never repeat, also between clerks drawing at the same moment, and a clerk must not
  wait for another clerk's whole save. So the increment runs in an autonomous transaction that
  commits at once: the counter row is locked only for the increment, and a number drawn by a save
  that is later rolled back stays used (a gap, never a repeat). A concurrent increment shows up
  as an update or lock conflict (Firebird reports it under "deadlock"), a concurrent creation as
  a duplicate key; both are retried in a new autonomous transaction, which sees the other's
  commit.

  One case must not go autonomous: when the caller's own transaction has inserted (or changed)
  the counter row and not committed yet, as the control-settings routine does before calling
  here, an autonomous transaction would wait on its own parent for ever. The row version then
  belongs to the current transaction, and the increment runs in the caller's transaction.
*/
CREATE OR ALTER PROCEDURE INCICD_N (KEYWORD VARCHAR(10), N INTEGER)
RETURNS (ICD BIGINT)
AS
  DECLARE VARIABLE COUNTER_KEY VARCHAR(40);
  DECLARE VARIABLE OWN_ROWS INTEGER;
  DECLARE VARIABLE TRIES INTEGER = 0;
BEGIN
  COUNTER_KEY = 'icd:' || COALESCE(KEYWORD, '');
  ICD = NULL;
  /* A counter never goes back: no n, or one below 0, draws one number. */
  IF (N IS NULL OR N < 0) THEN
    N = 1;

  BEGIN
    SELECT COUNT(*) FROM C30
     WHERE C30_KEY = :COUNTER_KEY AND C30_HISTORY = 0
       AND RDB$RECORD_VERSION = CURRENT_TRANSACTION
      INTO :OWN_ROWS;
    /* A caller reading without record versions meets another clerk's increment in progress:
       that row version is not ours. */
    WHEN GDSCODE deadlock, GDSCODE update_conflict, GDSCODE lock_conflict,
         GDSCODE lock_timeout DO
      OWN_ROWS = 0;
  END

  IF (OW