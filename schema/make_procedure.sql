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

/*
  SEIKYUMEISAI(invoice number): the rows printed on one invoice, for the invoice print query,
  which joins T40V on RT40_CODE and sorts by RKBN, RDATE.

    RKBN 1  a live credit-sale line billed on the invoice (T11_T40_CODE): RDATE its report date
            (its billing date when the report header is no longer live, e.g. archived), the
            ticket, places, radio number and remark of the line; RAMOUNT is fare plus expressway
            toll, so the lines add up to the invoice's sales T40_URI, RKOUSOKU the toll alone;
            RNKBN 0.
    RKBN 2  a live payment credited on the invoice (T20_T40_CODE): RDATE the payment date,
            RTIKETTO bank / bill number / maturity (the parts present, joined by '/'), RAMOUNT
            the amount, RNKBN the payment kind, RKOUSOKU 0.
    RKBN 0  one empty row, only when the live invoice has neither, so that an invoice carrying
            just a balance still prints: RDATE the closing date, RAMOUNT 0.

  No row at all when the number is not a live invoice.
*/
CREATE OR ALTER PROCEDURE SEIKYUMEISAI (ICODE DOUBLE PRECISION)
RETURNS (
  RT40_CODE DOUBLE PRECISION,
  RKBN      INTEGER,
  RDATE     TIMESTAMP,
  RTIKETTO  VARCHAR(50),
  RFNAME    VARCHAR(10),
  RTNAME    VARCHAR(10),
  RAMOUNT   DOUBLE PRECISION,
  RMUSEN    VARCHAR(3),
  RBIKOU    VARCHAR(10),
  RNKBN     INTEGER,
  RKOUSOKU  DOUBLE PRECISION)
AS
  DECLARE VARIABLE CLOSING TIMESTAMP;
  DECLARE VARIABLE FOUND INTEGER = 0;
  DECLARE VARIABLE BANK VARCHAR(20);
  DECLARE VARIABLE BILL VARCHAR(10);
  DECLARE VARIABLE MATURITY TIMESTAMP;
BEGIN
  SELECT FIRST 1 T40_DATE FROM T40
   WHERE T40_CODE = :ICODE AND T40_HISTORY = 0
    INTO :CLOSING;
  IF (ROW_COUNT = 0) THEN
    EXIT;

  RT40_CODE = ICODE;

  RKBN = 1;
  RNKBN = 0;
  FOR SELECT COALESCE(h.T10_DATE, d.T11_SDATE), COALESCE(d.T11_TIKETTO, ''),
             COALESCE(d.T11_M40_FNAME, ''), COALESCE(d.T11_M40_TNAME, ''),
             COALESCE(d.T11_AMOUNT, 0) + COALESCE(d.T11_KOUSOKU, 0),
             COALESCE(h.T10_MUSEN, ''), COALESCE(d.T11_BIKOU, ''), COALESCE(d.T11_KOUSOKU, 0)
        FROM T11 d
        LEFT JOIN T10 h ON h.T10_CODE = d.T11_CODE AND h.T10_HISTORY = 0
       WHERE d.T11_T40_CODE = :ICODE AND d.T11_HISTORY = 0
       ORDER BY 1, d.T11_CODE, d.T11_NO
        INTO :RDATE, :RTIKETTO, :RFNAME, :RTNAME, :RAMOUNT, :RMUSEN, :RBIKOU, :RKOUSOKU
  DO
  BEGIN
    FOUND = 1;
    SUSPEND;
  END

  RKBN = 2;
  RFNAME = '';
  RTNAME = '';
  RMUSEN = '';
  RBIKOU = '';
  RKOUSOKU = 0;
  FOR SELECT T20_DATE, T20_GINKOU, T20_TEGNO, T20_MANKBI, T20_AMOUNT, T20_KUBUN
        FROM T20
       WHERE T20_T40_CODE = :ICODE AND T20_HISTORY = 0
       ORDER BY T20_DATE, T20_CODE, T20_KUBUN
        INTO :RDATE, :BANK, :BILL, :MATURITY, :RAMOUNT, :RNKBN
  DO
  BEGIN
    FOUND = 1;
    RTIKETTO = '';
    IF (COALESCE(TRIM(BANK), '') <> '') THEN
      RTIKETTO = RTIKETTO || '/' || TRIM(BANK);
    IF (COALESCE(TRIM(BILL), '') <> '') THEN
      RTIKETTO = RTIKETTO || '/' || TRIM(BILL);
    /* The archive's stand-in for "no maturity" is 1899-12-30; live rows hold null. */
    IF (MATURITY > TIMESTAMP '1900-01-01 00:00:00') THEN
      RTIKETTO = RTIKETTO || '/' || EXTRACT(YEAR FROM MATURITY)
               || '/' || LPAD(EXTRACT(MONTH FROM MATURITY), 2, '0')
               || '/' || LPAD(EXTRACT(DAY FROM MATURITY), 2, '0');
    RTIKETTO = SUBSTRING(RTIKETTO FROM 2);
    SUSPEND;
  END

  IF (FOUND = 0) THEN
  BEGIN
    RKBN = 0;
    RDATE = CLOSING;
    RTIKETTO = '';
    RAMOUNT = 0;
    RNKBN = 0;
    SUSPEND;
  END
END^

SET TERM ; ^

COMMIT;
