/*
  Upgrade 2026-12-18: the invoice's rows give the expressway toll apart from the fare.

  Makes SEIKYUMEISAI return RKOUSOKU, the toll of a credit-sale line (0 for a payment), besides
  RAMOUNT (fare and toll, as before). It is the procedure of make_procedure.sql. The program
  applies this script when its probe, which reads RKOUSOKU from the procedure, fails.
*/

SET TERM ^ ;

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
