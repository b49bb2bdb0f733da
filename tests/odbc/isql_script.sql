SELECT 1 + 2 AS three, 7 / 2 AS half, 7.0 / 2 AS exact, 1.5e1 * 2 AS dbl
SELECT 123456 AS six, 1234567 AS seven, 123456789012345678901234567890 AS thirty
SELECT 0.1234567 + 1 AS num, -5 AS neg, 2147483647 + 1 AS big
SELECT 'it''s' AS quoted, '' AS empty, 'a' || 'b' || 'c' AS cat
SELECT B'1' AS bit1, B'0' AS bit0, X'0AFF' AS hex, 0x414243 AS hex2
SELECT {d '1999-12-31'} AS d, {t '23:59:58'} AS t, {ts '2000-02-29 12:30:45'} AS ts
SELECT DATE '2024-01-31' + INTERVAL '1' MONTH AS next_month
SELECT INTERVAL '5 10:20:30.25' DAY TO SECOND AS ds, INTERVAL -'1-11' YEAR TO MONTH AS ym
SELECT INTERVAL '3' DAY + INTERVAL '12' HOUR AS sum_iv, {ts '2001-01-01 00:00:00'} - INTERVAL '1' SECOND AS before
SELECT NULL AS nothing, NULL IS NULL AS isnull, 1 IS NOT NULL AS notnull
SELECT 1 < 2 AS lt, 'abc' = 'abc  ' AS padded, 2 IN (1, 2, 3) AS inlist, NOT (1 = 1) AS notone
SELECT 1 = 1 AND 2 = 3 AS andv, 1 = 1 OR NULL = 1 AS orv
SELECT CASE 2 WHEN 1 THEN 'one' WHEN 2 THEN 'two' ELSE 'many' END AS simple_case
SELECT CASE WHEN 1 > 2 THEN 'x' ELSE 'y' END AS searched, NULLIF(1, 1) AS ni, COALESCE(NULL, 'first') AS co
SELECT {fn ASCII('A')} AS a, {fn CHAR(66)} AS b, {fn CONCAT('x', 'y')} AS c, {fn LENGTH('abc  ')} AS l
SELECT {fn LEFT('library', 3)} AS l, {fn RIGHT('library', 4)} AS r, {fn SUBSTRING('library', 2, 3)} AS s
SELECT {fn LCASE('MiXeD')} AS lo, {fn UCASE('MiXeD')} AS up, {fn LTRIM('  x')} AS lt, {fn RTRIM('x  ')} AS rt
SELECT {fn LOCATE('b', 'abcb')} AS l1, {fn LOCATE('b', 'abcb', 3)} AS l2, {fn REPLACE('aXbXc', 'X', '--')} AS rep
SELECT {fn INSERT('abcdef', 2, 3, 'XY')} AS ins, {fn REPEAT('ab', 3)} AS rep, {fn SPACE(3)} || '|' AS sp
SELECT {fn SOUNDEX('Robert')} AS s1, {fn SOUNDEX('Rupert')} AS s2, {fn DIFFERENCE('Robert', 'Rupert')} AS d
SELECT UPPER('sql92') AS u, LOWER('SQL92') AS l, CHARACTER_LENGTH('four') AS cl, OCTET_LENGTH('four') AS ol
SELECT POSITION('c' IN 'abcd') AS pos, SUBSTRING('abcdef' FROM 2 FOR 3) AS sub, BIT_LENGTH('ab') AS bits
SELECT {fn ABS(-7)} AS a, {fn MOD(17, 5)} AS m, {fn SIGN(-2.5)} AS s, {fn CEILING(2.1)} AS c, {fn FLOOR(-2.1)} AS f
SELECT {fn ROUND(2.5, 0)} AS r1, {fn ROUND(-2.5, 0)} AS r2, {fn TRUNCATE(3.789, 1)} AS t, {fn PI()} AS pi
SELECT {fn SQRT(16)} AS sq, {fn POWER(2, 10)} AS pw, {fn EXP(0)} AS e, {fn LOG(1)} AS ln, {fn LOG10(1000)} AS lg
SELECT {fn SIN(0)} AS s, {fn COS(0)} AS c, {fn TAN(0)} AS t, {fn DEGREES(0)} AS dg, {fn RADIANS(180)} AS rd
SELECT {fn ACOS(1)} AS ac, {fn ASIN(0)} AS asn, {fn ATAN(0)} AS at, {fn ATAN2(0, 1)} AS at2, {fn COT(1)} AS ct
SELECT {fn YEAR({d '2024-02-29'})} AS y, {fn MONTH({d '2024-02-29'})} AS m, {fn DAYOFMONTH({d '2024-02-29'})} AS d
SELECT {fn QUARTER({d '2024-11-05'})} AS q, {fn DAYOFWEEK({d '2024-11-05'})} AS dow, {fn DAYOFYEAR({d '2024-12-31'})} AS doy
SELECT {fn WEEK({d '2024-01-07'})} AS w, {fn DAYNAME({d '2024-11-05'})} AS dn, {fn MONTHNAME({d '2024-11-05'})} AS mn
SELECT {fn HOUR({t '13:14:15'})} AS h, {fn MINUTE({t '13:14:15'})} AS mi, {fn SECOND({ts '2001-02-03 04:05:06'})} AS s
SELECT EXTRACT(YEAR FROM {d '1999-12-31'}) AS ey, EXTRACT(MINUTE FROM {t '10:20:30'}) AS em
SELECT {fn TIMESTAMPADD(SQL_TSI_DAY, 3, {ts '2024-02-27 10:00:00'})} AS added
SELECT {fn TIMESTAMPDIFF(SQL_TSI_MONTH, {ts '2024-01-31 00:00:00'}, {ts '2024-02-29 00:00:00'})} AS months
SELECT {fn TIMESTAMPDIFF(SQL_TSI_HOUR, {ts '2024-01-01 00:00:00'}, {ts '2024-01-02 06:00:00'})} AS hours
SELECT {fn YEAR({fn CURDATE()})} > 2000 AS now_ok, {fn DATABASE()} AS db, {fn USER()} AS usr, USER AS usr2
SELECT {fn IFNULL(NULL, 'fallback')} AS i1, {fn IFNULL('kept', 1 / 0)} AS i2
VALUES (1, 'one'), (2, 'two'), (3, NULL)
VALUES (1 + 1), (2 * 2)
SELECT 1 / 0 AS boom
SELECT {fn MOD(1, 0)} AS boom
SELECT {fn SQRT(-1)} AS domain
SELECT {fn NO_SUCH_FUNCTION(1)} AS unknown
SELECT 1 +
SELECT 'abc' FROM t
SELECT INTERVAL '100' DAY AS too_wide
SELECT 'end of script' AS done
