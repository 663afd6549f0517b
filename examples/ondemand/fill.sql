-- The big shop: the sample's four tables filled server-side, for the
-- on-demand example and its bench. Sizes come as psql variables:
--   psql -v parts=1000 -v orders=100000 -v items=10000000 -f fill.sql
-- Each order gets items/orders items, each of another part, so every
-- (PartNo, OrderNo) pair has at most one item. The names are invented here.
\set ON_ERROR_STOP on
\if :{?parts}
\else
\set parts 1000
\endif
\if :{?orders}
\else
\set orders 100000
\endif
\if :{?items}
\else
\set items 10000000
\endif

SET client_min_messages = warning;
BEGIN;
DROP TABLE IF EXISTS "items.db", "orders.db", "customer.db", "parts.db";

CREATE TABLE "parts.db" (PartNo integer PRIMARY KEY, VendorNo integer, Description text, OnHand integer,
                         OnOrder integer, Cost double precision, ListPrice double precision);
INSERT INTO "parts.db"
SELECT p, 1 + p % 37, 'Part ' || p || ' ' || (ARRAY['Cleat','Shackle','Block','Fairlead','Thimble'])[1 + p % 5],
       p % 200, p % 17, 1.5 + p % 90, 3.0 + p % 150
FROM generate_series(1, :parts) AS p;

CREATE TABLE "customer.db" (CustNo integer PRIMARY KEY, Company text, Addr1 text, City text, State text, Zip text,
                            Country text, Phone text, Contact text);
INSERT INTO "customer.db"
SELECT c, 'Company ' || c, c || ' Harbour Road', 'Keelhaven', 'NR', lpad(c::text, 5, '0'), 'Norland',
       '555-' || lpad(c::text, 4, '0'), 'Contact ' || c
FROM generate_series(1, greatest(1, :orders / 100)) AS c;

CREATE TABLE "orders.db" (OrderNo integer PRIMARY KEY, CustNo integer, SaleDate timestamp, ShipDate timestamp,
                          EmpNo integer, ShipToContact text, ShipToAddr1 text, ShipToAddr2 text, ShipToCity text,
                          ShipToState text, ShipToZip text, ShipToCountry text, ShipToPhone text, ShipVIA text,
                          PO text, Terms text, PaymentMethod text, ItemsTotal double precision,
                          TaxRate double precision, Freight double precision, AmountPaid double precision);
INSERT INTO "orders.db" (OrderNo, CustNo, SaleDate, ShipDate, EmpNo, ShipVIA, Terms, PaymentMethod)
SELECT o, 1 + o % greatest(1, :orders / 100), TIMESTAMP '2020-01-01' + o * INTERVAL '7 minutes',
       TIMESTAMP '2020-01-03' + o * INTERVAL '7 minutes', 1 + o % 50, 'Sea', 'Net 30', 'Invoice'
FROM generate_series(1, :orders) AS o;

-- Item i belongs to order (i-1)/per+1 and to a part that steps by 7 within
-- the order (7 and the usual part counts share no factor: no part twice).
CREATE TABLE "items.db" (OrderNo integer, ItemNo integer, PartNo integer, Qty integer, Discount double precision);
INSERT INTO "items.db"
SELECT o, k + 1, ((k * 7 + o * 13) % :parts) + 1, 1 + (i * 37) % 97, (i % 4) * 2.5
FROM generate_series(0, :items - 1) AS i,
     LATERAL (SELECT greatest(1, :items / :orders) AS per) AS s,
     LATERAL (SELECT (i / s.per) % :orders + 1 AS o, i % s.per AS k) AS t;

CREATE INDEX items_part_order ON "items.db" (PartNo, OrderNo);
COMMIT;
ANALYZE;
