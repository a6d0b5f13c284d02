-- The catalogue of Products.txt as a table of a database, in SQL that SQLite and PostgreSQL
-- both read: sqlite3 catalog.db < products.sql, or psql -d catalog -f products.sql. Every column
-- is text, as the snapshot's fields are; sku is the key.
CREATE TABLE products (
  sku varchar(40) PRIMARY KEY,
  title text,
  price text,
  body text,
  image text
);
BEGIN;
INSERT INTO products (sku, title, price, body, image) VALUES ('FN-2001', 'Oak side table', '149', 'Solid oak, oiled finish, 45 x 45 x 55 cm.', 'Pictures\FN-2001.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('FN-2002', 'Walnut bookshelf', '389', 'Five shelves, walnut veneer, 80 x 30 x 180 cm.', 'Pictures\FN-2002.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('FN-2003', 'Folding chair', '59.9', 'Beech frame, folds flat to 6 cm.', 'Pictures\FN-2003.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('FN-2004', 'Bench, three seats', '279', 'Ash bench with a storage shelf underneath.', 'Pictures\FN-2004.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('FN-2005', 'Bar stool', '119', 'Adjustable height, swivel seat, steel base.', 'Pictures\FN-2005.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('FN-2006', 'Writing desk', '459', '', 'Pictures\FN-2006.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('FN-2007', 'Coat stand', '89', 'Eight hooks, lacquered birch.', 'Pictures\FN-2007.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('FN-2008', 'Nightstand', '169', 'One drawer, soft-close runners.', 'Pictures\FN-2008.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('KT-1001', 'Chef''s knife, 20 cm', '79.5', 'Forged stainless steel, full tang.', 'Pictures\KT-1001.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('KT-1002', 'Cutting board', '34', 'End-grain maple, 40 x 30 cm.', 'Pictures\KT-1002.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('KT-1003', 'Cast-iron skillet', '49.9', 'Pre-seasoned, 26 cm, oven safe.', 'Pictures\KT-1003.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('KT-1004', 'Enamel casserole', '129', 'Cast iron with enamel, 4.2 litres.', 'Pictures\KT-1004.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('KT-1005', 'Pepper mill', '29.5', 'Ceramic grinder, adjustable coarseness.', 'Pictures\KT-1005.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('KT-1006', 'Salad bowl', '39', 'Acacia wood, 28 cm.', 'Pictures\KT-1006.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('KT-1007', 'Espresso cups, set of 4', '24', 'Porcelain, 80 ml, with saucers.', 'Pictures\KT-1007.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('KT-1008', 'Kitchen scale', '0', 'Free with any order over $100.', 'Pictures\KT-1008.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('KT-1009', 'Linen apron', '22', 'Washed linen, adjustable neck strap.', 'Pictures\KT-1009.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('KT-1010', 'Copper saucepan', '', 'Hammered copper, tin lined, 16 cm.', 'Pictures\KT-1010.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('KT-1011', 'Olive oil can', '18.5', 'Stainless steel, 0.5 litres, drip-free spout.', 'Pictures\KT-1011.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('KT-1012', 'Bread bin', '45', 'Bamboo lid doubles as a board.', 'Pictures\KT-1012.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('LT-3001', 'Desk lamp', '89', 'Adjustable arm, warm white LED.', 'Pictures\LT-3001.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('LT-3002', 'Floor lamp', '219', 'Brass stem, linen shade, 160 cm.', 'Pictures\LT-3002.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('LT-3003', 'Pendant light', '149', 'Spun aluminium, 40 cm, matte black.', 'Pictures\LT-3003.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('LT-3004', 'Wall sconce', '99', 'Plug-in, with a fabric cable.', 'Pictures\LT-3004.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('LT-3005', 'Table lamp, ceramic', '129', 'Glazed stoneware base, cotton shade.', 'Pictures\LT-3005.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('LT-3006', 'String lights', '19.9', 'Twenty bulbs, 10 m, indoor and outdoor.', 'https://cdn.example.com/img/LT-3006.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('LT-3007', 'Reading light', '65', 'Clamp-on, dimmable.', 'Pictures\LT-3007.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('LT-3008', 'Lantern', 'on request', 'Hand-blown glass, limited run.', 'Pictures\LT-3008.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('TX-4001', 'Wool throw', '119', 'Merino wool, 130 x 180 cm.', 'Pictures\TX-4001.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('TX-4002', 'Linen cushion cover', '29', '50 x 50 cm, hidden zip.', 'Pictures\TX-4002.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('TX-4003', 'Cotton bath towel', '24.5', 'Organic cotton, 600 g/m2.', 'Pictures\TX-4003.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('TX-4004', 'Jute rug', '189', 'Hand-woven, 160 x 230 cm.', 'Pictures\TX-4004.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('TX-4005', 'Table runner', '35', 'Linen, 40 x 200 cm.', 'Pictures\TX-4005.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('TX-4006', 'Duvet cover, double', '139', 'Percale cotton, 200 x 200 cm.', 'Pictures\TX-4006.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('TX-4007', 'Blackout curtain', '79', 'Lined, 140 x 250 cm, one panel.', 'Pictures\TX-4007.jpg');
INSERT INTO products (sku, title, price, body, image) VALUES ('TX-4008', 'Tea towels, set of 3', '19', 'Waffle-weave cotton.', 'https://cdn.example.com/img/TX-4008.jpg');
COMMIT;
