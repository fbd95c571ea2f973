/*
  Upgrade 2023-02-20: expressway tolls.

  Adds the toll columns where a database lacks them: T10_KOUSOKU (sum of the report's tolls) to
  the report headers T10 and their archive T10b, and T11_KOUSOKU (toll of a line) to the lines
  T11 and their archive T11b. The program applies this script when
  "select T10_KOUSOKU from T10 rows 1;" fails.

  Each column is added only when missing, with the definition of make_table.sql, and moved to its
  place before the audit columns: the data carry-over fills the archives by position, and a
  database upgraded here must end with the same layout as a new one. Existing rows read 0.

  The whole script is one transaction: all columns are added, or none (the program rolls back on
  an error, and tries again at the next start).
*/

SET TERM ^ ;

EXECUTE BLOCK
AS
  DECLARE VARIABLE TBL VARCHAR(31);
  DECLARE VARIABLE COL VARCHAR(31);
  DECLARE VARIABLE POS INTEGER;
BEGIN
  /* Table, column, 1-based place (the column just before the six audit columns). */
  FOR SELECT 'T11', 'T11_KOUSOKU', 14 FROM RDB$DATABASE
      UNION ALL SELECT 'T11B', 'T11_KOUSOKU', 14 FROM RDB$DATABASE
      UNION ALL SELECT 'T10B', 'T10_KOUSOKU', 17 FROM RDB$DATABASE
      UNION ALL SELECT 'T10', 'T10_KOUSOKU', 17 FROM RDB$DATABASE
      INTO :TBL, :COL, :POS
  DO
  BEGIN
    IF (NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS
                     WHERE RDB$RELATION_NAME = :TBL AND RDB$FIELD_NAME = :COL)) THEN
    BEGIN
      EXECUTE STATEMENT 'ALTER TABLE ' || TBL || ' ADD ' || COL
                        || ' DOUBLE PRECISION DEFAULT 0 NOT NULL';
      EXECUTE STATEMENT 'ALTER TABLE ' || TBL || ' ALTER ' || COL || ' POSITION ' || POS;
    END
  END
END^

SET TERM ; ^

/* The live views take their columns when built: rebuild the two that widen. */
CREATE OR ALTER VIEW T10V AS SELECT * FROM T10 WHERE T10_HISTORY = 0;
CREATE OR ALTER VIEW T11V AS SELECT * FROM T11 WHERE T11_HISTORY = 0;

COMMIT;
