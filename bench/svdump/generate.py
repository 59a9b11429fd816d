#!/usr/bin/env python3
"""Writes a SavedVariables file in the game's style (tabs, ["key"] = value,
positional items with "-- [n]" comments) of about the given size.

  generate.py OUT SIZE_MB [--stock] [--numbers]

--numbers writes tables keyed by numbers instead (item, spell and quest ids,
sparse, in no order, as the game writes a table's keys): the most common
shape in real files.

--stock keeps the file within the stock Lua 5.1 compiler's limits (fewer than
262,143 distinct constants, few registers), so that the stock interpreter can
run it for comparison; without it the file has several hundred thousand
distinct constants, as a heavy player's file does.
"""
import random
import sys


def number_keyed(rnd, target, stock):
    """Per character: bags (item id -> count), spells (spell id -> true),
    quests (quest id -> time); and an item price table (item id -> price)."""
    # Under --stock, ids and values come from bounded pools, so that the
    # distinct constants stay within the stock compiler's limit.
    item_ids = rnd.sample(range(1, 220000), 40000 if stock else 200000)
    spell_ids = rnd.sample(range(1, 450000), 30000 if stock else 400000)
    quest_ids = rnd.sample(range(1, 80000), 20000 if stock else 79000)
    stamps = [1700000000 + rnd.randrange(3 * 10**7) for _ in range(20000 if stock else 400000)]
    parts = ['\nBrisvaneDB = {\n\t["prices"] = {\n']
    for item in rnd.sample(item_ids, len(item_ids) // 2):
        parts.append('\t\t[%d] = %d,\n' % (item, rnd.choice(stamps) % 100000))
    parts.append('\t},\n\t["chars"] = {\n')
    written = sum(len(p) for p in parts)
    char = 0
    while written < target:
        char += 1
        lines = ['\t\t["Char%d - Realm"] = {\n\t\t\t["bags"] = {\n' % char]
        for item in rnd.sample(item_ids, rnd.randrange(200, 1500)):
            lines.append('\t\t\t\t[%d] = %d,\n' % (item, rnd.randrange(1, 201)))
        lines.append('\t\t\t},\n\t\t\t["spells"] = {\n')
        for spell in rnd.sample(spell_ids, rnd.randrange(100, 800)):
            lines.append('\t\t\t\t[%d] = true,\n' % spell)
        lines.append('\t\t\t},\n\t\t\t["quests"] = {\n')
        for quest in rnd.sample(quest_ids, rnd.randrange(100, 2000)):
            lines.append('\t\t\t\t[%d] = %d,\n' % (quest, rnd.choice(stamps)))
        lines.append('\t\t\t},\n\t\t},\n')
        block = "".join(lines)
        parts.append(block)
        written += len(block)
    parts.append('\t},\n}\n')
    return "".join(parts)


def main():
    out, size_mb = sys.argv[1], float(sys.argv[2])
    stock = "--stock" in sys.argv[3:]
    if "--numbers" in sys.argv[3:]:
        text = number_keyed(random.Random(1234), int(size_mb * 1024 * 1024), stock)
        with open(out, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        return
    rnd = random.Random(1234)
    target = int(size_mb * 1024 * 1024)
    # Under --stock, numbers come from a bounded pool so the constants stay few.
    pool = [rnd.randrange(1, 10**7) for _ in range(60000)] if stock else None

    def number():
        if pool:
            return str(rnd.choice(pool))
        return str(rnd.randrange(1, 10**9))

    def fraction():
        if pool:
            return "%d.%d" % (rnd.randrange(100), rnd.randrange(1000))
        return repr(rnd.randrange(1, 10**6) / 1024.0)

    def stamp():
        if pool:
            return str(1700000000 + rnd.choice(pool) % 50000)
        return str(1700000000 + rnd.randrange(3 * 10**7))

    names = ["Copper Ore", "Peacebloom", "Linen Cloth", "Elixir of \"Giants\"",
             "Flask\\Power", "Épée", "Bolt of <Silk>", "Mageweave & Co"]
    parts = ['\nBrisvaneDB = {\n\t["profileKeys"] = {\n\t\t["Alia - Realm"] = "Default",\n\t},\n',
             '\t["global"] = {\n\t\t["items"] = {\n']
    written = sum(len(p) for p in parts)
    item = 0
    while written < target * 0.6:
        item += 1
        item_id = 1000 + item * 7 if not pool else 1000 + item % 40000
        block = ('\t\t\t[%d] = {\n\t\t\t\t["price"] = %s,\n\t\t\t\t["seen"] = %s,\n'
                 '\t\t\t\t["ratio"] = %s,\n\t\t\t\t["name"] = "%s",\n'
                 '\t\t\t\t["sold"] = %s,\n\t\t\t},\n') % (
            item_id, number(), stamp(), fraction(),
            rnd.choice(names).replace("\\", "\\\\").replace('"', '\\"'),
            "true" if rnd.random() < 0.5 else "false")
        parts.append(block)
        written += len(block)
    parts.append('\t\t},\n\t},\n\t["chars"] = {\n')
    char = 0
    while written < target:
        char += 1
        lines = ['\t\t["Char%d - Realm"] = {\n\t\t\t["gold"] = %s,\n\t\t\t["history"] = {\n'
                 % (char, number())]
        for n in range(1, 201):
            lines.append('\t\t\t\t{\n\t\t\t\t\t%s, -- [1]\n\t\t\t\t\t%s, -- [2]\n\t\t\t\t\t%s, -- [3]\n'
                         '\t\t\t\t}, -- [%d]\n' % (stamp(), number(), fraction(), n))
        lines.append('\t\t\t},\n\t\t},\n')
        block = "".join(lines)
        parts.append(block)
        written += len(block)
    parts.append('\t},\n}\n')
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(parts))


if __name__ == "__main__":
    main()
