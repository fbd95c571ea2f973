/*
  Upgrade 2023-03-07: payment vouchers with up to three lines.

  Adds T20_LINE (line of the voucher, 0 to 2) to the payments T20 and makes the line part of the
  row identity: (T20_CODE, T20_LINE, T20_HISTORY) instead of (T20_CODE, T20_HISTORY). Existing
  payments become line 0. The archive T20b keeps no line number and is not touched. The program
  applies this script when "select T20_LINE from T20 rows 1;" fails.

  The old identity may carry any name, so every unique key and unique index of T20 is looked up
  in the catalogue and dropped before the new key is added under the name make_table.sql uses.
  The whole script is one transaction: the program rolls it back on an error.
*/

SET TERM ^ ;

EXECUTE BLOCK
AS
  DECLARE VARIABLE NM VARCHAR(31);
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS
                   WHERE RDB$RELATION_NAME = 'T20' AND RDB$FIELD_NAME = 'T20_LINE')) THEN
    EXECUTE STATEMENT 'ALTER TABLE T20 ADD T20_LINE INTEGER DEFAULT 0 NOT NULL';

  FOR SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS
       WHERE RDB$RELATION_NAME = 'T20'
         AND RDB$CONSTRAINT_TYPE IN ('UNIQUE', 'PRIMARY KEY')
        INTO :NM
  DO
    EXECUTE STATEMENT 'ALTER TABLE T20 DROP CONSTRAINT "' || NM || '"';

  FOR SELECT TRIM(i.RDB$INDEX_NAME) FROM RDB$INDICES i
       WHERE i.RDB$RELATION_NAME = 'T20' AND i.RDB$UNIQUE_FLAG = 1
         AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS c
                          WHERE c.RDB$INDEX_NAME = i.RDB$INDEX_NAME)
        INTO :NM
  DO
    EXECUTE STATEMENT 'DROP INDEX "' || NM || '"';
END^

SET TERM ; ^

ALTER TABLE T20 ADD CONSTRAINT UQ_T20 UNIQUE (T20_CODE, T20_LINE, T20_HISTORY);

/* The live view takes its columns when built. */
CREATE OR ALTER VIEW T20V AS SELECT * FROM T20 WHERE T20_HISTORY = 0;

COMMIT;
