/*
  Upgrade 2026-12-16: counters draw several numbers at once.

  Adds the procedure INCICD_N(key, n), which draws n numbers of a counter in one autonomous
  commit, and makes INCICD draw through it. Both are the procedures of make_procedure.sql. The
  program applies this script when its probe, which divides by the number of procedures named
  INCICD_N, fails.
*/

SET TERM ^ ;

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

  IF (OWN_ROWS > 0) THEN
  BEGIN
    UPDATE C30 SET C30_CODE = C30_CODE + :N
     WHERE C30_KEY = :COUNTER_KEY AND C30_HISTORY = 0
     RETURNING OLD.C30_CODE INTO :ICD;
  END
  ELSE
  BEGIN
    WHILE (ICD IS NULL) DO
    BEGIN
      TRIES = TRIES + 1;
      BEGIN
        IN AUTONOMOUS TRANSACTION DO
        BEGIN
          UPDATE C30 SET C30_CODE = C30_CODE + :N
           WHERE C30_KEY = :COUNTER_KEY AND C30_HISTORY = 0
           RETURNING OLD.C30_CODE INTO :ICD;
          IF (ROW_COUNT = 0) THEN
          BEGIN
            INSERT INTO C30 (C30_KBN, C30_CODE) VALUES (COALESCE(:KEYWORD, ''), :N + 1);
            ICD = 1;
          END
        END
        WHEN GDSCODE update_conflict, GDSCODE lock_conflict, GDSCODE deadlock,
             GDSCODE lock_timeout, GDSCODE unique_key_violation, GDSCODE no_dup DO
        BEGIN
          ICD = NULL;
          /* Give up only after many collisions in a row; the caller sees the conflict. */
          IF (TRIES >= 10000) THEN
            EXCEPTION;
        END
      END
    END
  END

  SUSPEND;
END^

/*
  INCICD(key): the next number of a counter, one drawn by INCICD_N.
*/
CREATE OR ALTER PROCEDURE INCICD (KEYWORD VARCHAR(10))
RETURNS (ICD BIGINT)
AS
BEGIN
  SELECT ICD FROM INCICD_N(:KEYWORD, 1) INTO :ICD;
  SUSPEND;
END^

SET TERM ; ^
