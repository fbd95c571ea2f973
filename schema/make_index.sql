/*
  Vornex indexes.

  The row identities are unique constraints of make_table.sql, whose indexes Firebird names
  RDB$...; the index step drops every other index first, so every index here carries a name that
  does not begin with "RDB" and is created afresh. Those constraint indexes already serve the
  look-ups by code (and by driver and day for T30). Nothing here names a column the dated upgrade
  scripts add, because the rebuild at connect time runs before them.
*/

/*
  No index on the history columns. Nearly every row has history 0, so such an index selects
  almost the whole table; yet the optimizer, whose figures for indexes made on empty tables say
  "every key unique", combined it with every other index of a look-up of live rows and walked
  it each time (a credit-sale line of an invoice cost a walk over every live line). Live rows
  are found through the other indexes below and the row identities; a read of every live row
  reads the table.
*/

/* Counter rows prepared by the control-settings routine are looked up by C30_KBN. */
CREATE INDEX IX_C30_KBN ON C30 (C30_KBN);

/* Master searches by name and reading. */
CREATE INDEX IX_M10_NAME ON M10 (M10_NAME);
CREATE INDEX IX_M10_KANA ON M10 (M10_KANA);

/* Daily reports by date (listings, sales reports, carry-over) and by driver and day. */
CREATE INDEX IX_T10_DATE ON T10 (T10_DATE);
CREATE INDEX IX_T10_UNNTENN_DATE ON T10 (T10_UNNTENN, T10_DATE);

/*
  Credit-sale lines: pending billing (flag or no invoice yet), lines of an invoice, closing
  dates (selection up to the billing date, carry-over) and the assignment update by customer and
  closing date.
*/
CREATE INDEX IX_T11_SYSEIF ON T11 (T11_SYSEIF);
CREATE INDEX IX_T11_T40_CODE ON T11 (T11_T40_CODE);
CREATE INDEX IX_T11_SDATE ON T11 (T11_SDATE);
CREATE INDEX IX_T11_M10_SDATE ON T11 (T11_M10_CODE, T11_SDATE);

/* Payments: the same billing look-ups, and payment dates (listings, carry-over). */
CREATE INDEX IX_T20_SYSEIF ON T20 (T20_SYSEIF);
CREATE INDEX IX_T20_T40_CODE ON T20 (T20_T40_CODE);
CREATE INDEX IX_T20_SDATE ON T20 (T20_SDATE);
CREATE INDEX IX_T20_M10_SDATE ON T20 (T20_M10_CODE, T20_SDATE);
CREATE INDEX IX_T20_DATE ON T20 (T20_DATE);

/* Work schedules by month (all drivers) and by driver and month. */
CREATE INDEX IX_T30_DATE ON T30 (T30_DATE);
CREATE INDEX IX_T30_M30_YYYYMM ON T30 (T30_M30_CODE, T30_YYYYMM);

/* Invoices: recalculation flag, month lists and carry-over by date, customer and closing date. */
CREATE INDEX IX_T40_CALC ON T40 (T40_CALC);
CREATE INDEX IX_T40_DATE ON T40 (T40_DATE);
CREATE INDEX IX_T40_M10_DATE ON T40 (T40_M10_CODE, T40_DATE);

COMMIT;
