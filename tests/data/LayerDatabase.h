#pragma once

#include "ScriptRunner.h"
#include "TestDatabase.h"

namespace vornex::test {

// The tables and procedures the access layer's tests work on: one column of every type the
// program's schema uses, and procedures of both kinds.
inline TestDatabase layerDatabase() {
    return TestDatabase(QStringLiteral("layer"), [](db::Connection &c) {
        db::ScriptRunner(c).run(QStringLiteral(R"(
CREATE TABLE KINDS (
  ID  INTEGER NOT NULL PRIMARY KEY,
  V   VARCHAR(10),
  C   CHAR(4),
  SM  SMALLINT,
  I   INTEGER,
  BI  BIGINT,
  DP  DOUBLE PRECISION,
  FL  FLOAT,
  N   NUMERIC(18,4),
  N2  NUMERIC(9,2),
  DC  DECIMAL(4,1),
  D   DATE,
  TS  TIMESTAMP,
  T   TIME,
  TB  BLOB SUB_TYPE TEXT,
  BB  BLOB SUB_TYPE 0,
  B   BOOLEAN
);
SET TERM ^ ;
CREATE PROCEDURE ADD_ONE (X INTEGER) RETURNS (Y INTEGER, NOTE VARCHAR(10)) AS
BEGIN
  Y = X + 1;
  NOTE = '足しました';
END^
CREATE PROCEDURE COUNT_TO (N INTEGER) RETURNS (I INTEGER) AS
BEGIN
  I = 1;
  WHILE (I <= N) DO
  BEGIN
    SUSPEND;
    I = I + 1;
  END
END^
SET TERM ; ^
)"));
    });
}

} // namespace vornex::test
