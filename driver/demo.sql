SELECT 1 + 2 AS three, 123456789012345678901234567890 / 7 AS exact, {fn SQRT(2)} AS root
SELECT {fn UCASE('hello')} || ', ' || {fn SOUNDEX('world')} AS greeting, {fn USER()} AS who
SELECT {ts '2024-01-31 10:00:00'} + INTERVAL '1' MONTH AS next_month, {fn DAYNAME({d '2024-12-24'})} AS christmas_eve
VALUES (1, 'one'), (2, 'two'), (3, NULL)
-- expect error 22012: the driver reports a division by zero
SELECT 1 / 0 AS oops
