#!/usr/bin/env python3
"""Writes the expected tick values and ISO 8601 texts of Python's datetime for the time tests.

Usage: gen_time_cases.py OUTPUT_FILE

One case a line, fields separated by blanks:
  year month day hour minute second microsecond day_number ticks unix_seconds iso_ms iso_us date
    day_number    days since 1601-01-01 (date.toordinal() difference)
    ticks         100-ns ticks since 1601-01-01 00:00 UTC
    unix_seconds  calendar.timegm of the instant without its microseconds ("-" before 1970)
    iso_ms        datetime.isoformat with milliseconds (".000" left out), then "Z"
    iso_us        datetime.isoformat with microseconds, then "Z" or a zone offset, which
                  readers of the instant ignore (it is taken as UTC)
    date          date.isoformat (the day's first tick)
"""
import calendar
import datetime
import random
import sys

EPOCH = datetime.datetime(1601, 1, 1)

FIXED = [
    (1601, 1, 1, 0, 0, 0, 0),
    (1601, 1, 1, 12, 0, 0, 1000),
    (1601, 2, 28, 23, 59, 59, 999000),
    (1601, 12, 31, 23, 59, 59, 0),
    (1604, 2, 29, 6, 30, 0, 0),
    (1700, 2, 28, 0, 0, 0, 0),
    (1700, 3, 1, 0, 0, 0, 0),
    (1800, 12, 31, 1, 2, 3, 4000),
    (1900, 2, 28, 0, 0, 0, 0),
    (1900, 3, 1, 0, 0, 0, 0),
    (1969, 12, 31, 23, 59, 59, 999000),
    (1970, 1, 1, 0, 0, 0, 0),
    (1970, 1, 1, 0, 0, 0, 500000),
    (2000, 2, 29, 12, 0, 0, 0),
    (2000, 12, 31, 0, 0, 0, 0),
    (2024, 2, 29, 23, 59, 59, 0),
    (2024, 3, 1, 12, 30, 0, 0),
    (2038, 1, 19, 3, 14, 8, 0),
    (2100, 2, 28, 0, 0, 0, 0),
    (2100, 3, 1, 0, 0, 0, 0),
    (2400, 2, 29, 0, 0, 0, 0),
    (9999, 12, 31, 23, 59, 59, 999000),
]
ZONES = ["Z", "Z", "+02:00", "-05:30"]


def case(dt, rng):
    delta = dt - EPOCH
    day_number = dt.date().toordinal() - EPOCH.date().toordinal()
    ticks = (delta.days * 86400 + delta.seconds) * 10_000_000 + delta.microseconds * 10
    unix = calendar.timegm(dt.timetuple()) if dt.year >= 1970 else "-"
    iso_ms = dt.isoformat(timespec="milliseconds")
    if iso_ms.endswith(".000"):
        iso_ms = iso_ms[:-4]
    iso_us = dt.isoformat(timespec="microseconds") + rng.choice(ZONES)
    return "%d %d %d %d %d %d %d %d %d %s %sZ %s %s" % (
        dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second, dt.microsecond,
        day_number, ticks, unix, iso_ms, iso_us, dt.date().isoformat())


def main():
    rng = random.Random(1601)
    instants = [datetime.datetime(*fields) for fields in FIXED]
    span = (datetime.datetime(9999, 12, 31) - EPOCH).days
    for _ in range(2000):
        day = EPOCH + datetime.timedelta(days=rng.randrange(span))
        instants.append(day.replace(hour=rng.randrange(24), minute=rng.randrange(60),
                                    second=rng.randrange(60),
                                    microsecond=rng.choice([0, rng.randrange(1000) * 1000,
                                                            rng.randrange(1000000)])))
    with open(sys.argv[1], "w") as out:
        for dt in instants:
            out.write(case(dt, rng) + "\n")


if __name__ == "__main__":
    main()
