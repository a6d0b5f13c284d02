#!/usr/bin/env python3
"""Writes the data/index fixtures from the file layout alone, independently of the C++ code.

    make_data_index_fixtures.py OUTPUT_FOLDER

new_file.x    a new file: block size 512, 32 reserve blocks, one tree of capacity 12 and key
              length 128.
split_file.x  the same file after the keys K01 to K13 (UTF-16) were inserted in order with
              data values 1001 to 1013: the root leaf split into two leaves of six items under
              a new root that holds K07.
bulk_file.x   the same new file after the keys B001 to B300 with data values 5001 to 5300 were
              built into the tree at once: each level takes the fewest nodes its items fit in,
              the items shared out evenly (the first nodes one more), one item going up between
              two nodes; leaves first, then each level above, in the order of their blocks.
"""
import struct
import sys
from pathlib import Path

BLOCK = 512
RESERVE = 32
G = BLOCK * 8 - 64
FIRST_BITMAP = 96
CAPACITY = 12
KEY_LENGTH = 128
NODE_BYTES = 10 + CAPACITY * (KEY_LENGTH + 16)
NODE_BLOCKS = -(-NODE_BYTES // BLOCK)


def block_address(index):
    return FIRST_BITMAP + (index + 1) * BLOCK


def header(free_blocks, end_of_file, tree_defs):
    h = struct.pack('<HBBIIII', 3, 1, 1, 96, BLOCK, free_blocks, RESERVE)
    h += struct.pack('<qqqq', end_of_file, FIRST_BITMAP, FIRST_BITMAP, FIRST_BITMAP)
    h += struct.pack('<Iq', 1, tree_defs)
    h += bytes(16) + bytes(16)
    assert len(h) == 96
    return h


def bitmap(used, present):
    bits = bytearray(BLOCK - 8)
    free = [i for i in range(present) if i not in used]
    for i in free:
        bits[i // 8] |= 1 << (i % 8)
    nonzero = [i for i, b in enumerate(bits) if b]
    first, last = (nonzero[0], nonzero[-1]) if nonzero else (0, 0)
    return struct.pack('<IHH', len(free), first, last) + bytes(bits)


def tree_defs(root):
    return struct.pack('<IHHHq', 1, 0, CAPACITY, KEY_LENGTH, root)


def key(text):
    raw = text.encode('utf-16-le')
    return raw + bytes(KEY_LENGTH - len(raw))


def node(leftmost, items):
    out = struct.pack('<Hq', len(items), leftmost)
    for child, data, text in items:
        out += struct.pack('<qq', child, data) + key(text)
    return out + bytes(NODE_BYTES - len(out))


def build(present, used, pieces):
    end = block_address(present)
    image = bytearray(end)
    image[FIRST_BITMAP:FIRST_BITMAP + BLOCK] = bitmap(used, present)
    for address, data in pieces:
        image[address:address + len(data)] = data
    return image


def new_file():
    # The record takes block 0; the group grows by one block to keep 32 free.
    present = 33
    image = build(present, {0}, [(block_address(0), tree_defs(-1))])
    image[0:96] = header(32, len(image), block_address(0))
    return image


def split_file():
    # Block 0: the record; blocks 1-4: the first leaf; 5-8: its new right sibling; 9-12: the
    # new root. Every allocation grows the group back to 32 free blocks.
    leaf, right, root = block_address(1), block_address(5), block_address(9)
    keys = ['K%02d' % i for i in range(1, 14)]
    data = {k: 1000 + i for i, k in enumerate(keys, 1)}
    present = 13 + RESERVE
    image = build(present, set(range(13)), [
        (block_address(0), tree_defs(root)),
        (leaf, node(-1, [(-1, data[k], k) for k in keys[:6]])),
        (right, node(-1, [(-1, data[k], k) for k in keys[7:]])),
        (root, node(leaf, [(right, data[keys[6]], keys[6])])),
    ])
    image[0:96] = header(32, len(image), block_address(0))
    return image


def bulk_file():
    keys = ['B%03d' % i for i in range(1, 301)]
    level = [(-1, 5000 + i, k) for i, k in enumerate(keys, 1)]
    leftmost = -1
    nodes = []  # (address, leftmost, items) in the order their blocks were given
    next_block = 1
    while len(level) > CAPACITY:
        count = -(-(len(level) + 1) // (CAPACITY + 1))
        kept = len(level) - (count - 1)
        above, above_leftmost, at, child_left = [], -1, 0, leftmost
        for j in range(count):
            size = kept // count + (1 if j < kept % count else 0)
            address = block_address(next_block)
            next_block += NODE_BLOCKS
            nodes.append((address, child_left, level[at:at + size]))
            at += size
            if j == 0:
                above_leftmost = address
            else:
                above[-1] = (address,) + above[-1][1:]
            if j + 1 < count:
                above.append(level[at])
                child_left = level[at][0]
                at += 1
        level, leftmost = above, above_leftmost
    root = block_address(next_block)
    next_block += NODE_BLOCKS
    nodes.append((root, leftmost, level))
    present = next_block + RESERVE
    image = build(present, set(range(next_block)),
                  [(block_address(0), tree_defs(root))] + [(a, node(l, items)) for a, l, items in nodes])
    image[0:96] = header(32, len(image), block_address(0))
    return image


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    (folder / 'new_file.x').write_bytes(new_file())
    (folder / 'split_file.x').write_bytes(split_file())
    (folder / 'bulk_file.x').write_bytes(bulk_file())


if __name__ == '__main__':
    main()
