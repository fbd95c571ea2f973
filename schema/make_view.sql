/*
  Vornex views.

  Each view named after its table with "V" appended gives every column of the table, in the
  table's order, for the live rows (history 0). These views show the working tables only, never
  the archive tables T10b ... T40b: billing and every screen that edits read them, and an
  archived row must never look like pending work. Master views therefore end with the six audit
  columns, as the CSV export expects.

  The views read tables only, never other views or procedures, and are created with CREATE OR
  ALTER: the drop step drops views one by one in descending name order and ignores refusals, so
  this script must succeed whatever it left behind. "SELECT *" takes the table's columns as they
  are when the view is built, so the same script serves a database that has not yet received the
  dated upgrade scripts (which rebuild the views they widen).
*/

CREATE OR ALTER VIEW C30V AS SELECT * FROM C30 WHERE C30_HISTORY = 0;
CREATE OR ALTER VIEW M10V AS SELECT * FROM M10 WHERE M10_HISTORY = 0;
CREATE OR ALTER VIEW M20V AS SELECT * FROM M20 WHERE M20_HISTORY = 0;
CREATE OR ALTER VIEW M30V AS SELECT * FROM M30 WHERE M30_HISTORY = 0;
CREATE OR ALTER VIEW M40V AS SELECT * FROM M40 WHERE M40_HISTORY = 0;
CREATE OR ALTER VIEW M50V AS SELECT * FROM M50 WHERE M50_HISTORY = 0;
CREATE OR ALTER VIEW T10V AS SELECT * FROM T10 WHERE T10_HISTORY = 0;
CREATE OR ALTER VIEW T11V AS SELECT * FROM T11 WHERE T11_HISTORY = 0;
CREATE OR ALTER VIEW T20V AS SELECT * FROM T20 WHERE T20_HISTORY = 0;
CREATE OR ALTER VIEW T30V AS SELECT * FROM T30 WHERE T30_HISTORY = 0;
CREATE OR ALTER VIEW T40V AS SELECT * FROM T40 WHERE T40_HISTORY = 0;

/*
  Customer ledger: one row per live credit-sale line and per live payment.

    DM10_CODE  customer
    DDATE      the date of the line's daily report (its billing date when the report header is
               no longer live, e.g. archived while the line was not), or the payment date
    DCODE      report number or payment voucher number
    DNKBN      0 for a line, the payment kind for a payment
    DTIKETTO   the ticket number of a line; for a payment its bank, bill number and maturity
               date (yyyy/mm/dd), the parts present joined by '/'
    DFNAME, DTNAME, DBIKOU   departure place, arrival place and remark of a line; empty for a
               payment
    DAMOUNT    fare or payment amount
    DKOUSOKU   expressway toll of a line; 0 for a payment
*/
CREATE OR ALTER VIEW T11T20V (DM10_CODE, DDATE, DCODE, DNKBN, DTIKETTO, DFNAME, DTNAME, DBIKOU,
                              DAMOUNT, DKOUSOKU) AS
SELECT d.T11_M10_CODE,
       COALESCE(h.T10_DATE, d.T11_SDATE),
       d.T11_CODE,
       0,
       CAST(COALESCE(d.T11_TIKETTO, '') AS VARCHAR(50)),
       COALESCE(d.T11_M40_FNAME, ''),
       COALESCE(d.T11_M40_TNAME, ''),
       COALESCE(d.T11_BIKOU, ''),
       d.T11_AMOUNT,
       COALESCE(d.T11_KOUSOKU, 0)
  FROM T11 d
  LEFT JOIN T10 h ON h.T10_CODE = d.T11_CODE AND h.T10_HISTORY = 0
 WHERE d.T11_HISTORY = 0
UNION ALL
SELECT p.T20_M10_CODE,
       p.T20_DATE,
       p.T20_CODE,
       p.T20_KUBUN,
       CAST(SUBSTRING(
              IIF(COALESCE(TRIM(p.T20_GINKOU), '') = '', '', '/' || TRIM(p.T20_GINKOU))
           || IIF(COALESCE(TRIM(p.T20_TEGNO), '') = '', '', '/' || TRIM(p.T20_TEGNO))
           || IIF(p.T20_MANKBI > TIMESTAMP '1900-01-01 00:00:00',
                  '/' || EXTRACT(YEAR FROM p.T20_MANKBI)
                  || '/' || LPAD(EXTRACT(MONTH FROM p.T20_MANKBI), 2, '0')
                  || '/' || LPAD(EXTRACT(DAY FROM p.T20_MANKBI), 2, '0'),
                  '')
            FROM 2) AS VARCHAR(50)),
       '',
       '',
       '',
       p.T20_AMOUNT,
       0
  FROM T20 p
 WHERE p.T20_HISTORY = 0;

COMMIT;
