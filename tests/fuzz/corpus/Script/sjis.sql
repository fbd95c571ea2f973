INSERT INTO T VALUES ('東京タクシー');
