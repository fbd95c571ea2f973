/*
  Upgrade 2026-12-16 (second): the indexes on the history columns go.

  Nearly every row has history 0, so such an index selects almost the whole table, yet the
  optimizer combined it with every other index of a look-up of live rows and walked it each
  time: printing a month's invoices read every live credit-sale line once per invoice. make_index.sql
  no longer makes them. Dropping only those that are there, the script leaves a database without
  them unchanged. The program applies it while its probe, which divides by one minus the number of
  indexes named IX_T11_HISTORY, fails.
*/

SET TERM ^ ;

EXECUTE BLOCK AS
  DECLARE VARIABLE NAME VARCHAR(63);
BEGIN
  FOR SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES
       WHERE RDB$INDEX_NAME IN ('IX_C30_HISTORY', 'IX_M10_HISTORY', 'IX_M20_HISTORY',
             'IX_M30_HISTORY', 'IX_M40_HISTORY', 'IX_M50_HISTORY', 'IX_T10_HISTORY',
             'IX_T11_HISTORY', 'IX_T20_HISTORY', 'IX_T30_HISTORY', 'IX_T40_HISTORY')
        INTO :NAME
  DO
    EXECUTE STATEMENT 'DROP INDEX ' || NAME;
END^

SET TERM ; ^

COMMIT;
