#!/usr/bin/env python3
"""Writes an invented sales CSV (Month,Product,Units,Revenue) of any size.

    make_sales.py ROWS [SEED] > sales.csv

The same ROWS and SEED give the same file. Products and prices are made up.
"""
import random
import sys

PRODUCTS = [("Kayak", 649.0), ("Paddle", 39.5), ("Life vest", 74.25), ("Dry bag", 18.75),
            ("Spray deck", 89.0), ("Helmet", 54.9), ("Pump", 22.0), ("Roof rack", 129.0)]
MONTHS = ["2026-%02d" % m for m in range(1, 13)]


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 7)
    out = sys.stdout
    out.write("Month,Product,Units,Revenue\n")
    for _ in range(rows):
        name, price = rng.choice(PRODUCTS)
        units = rng.randint(1, 6)
        out.write("%s,%s,%d,%.2f\n" % (rng.choice(MONTHS), name, units, units * price))


if __name__ == "__main__":
    main()
