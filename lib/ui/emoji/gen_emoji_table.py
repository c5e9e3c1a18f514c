#!/usr/bin/env python3
"""Turns Unicode's emoji-test.txt into the emoji panel's compact table (a C++ source).

Only fully-qualified emojis are kept, without their skin-tone variants (the panel shows
one cell per emoji); each keeps its name and whether it has skin-tone variants, for the
recent list. The file's groups become the picker's categories in the picker's
order: People & Body joins the smileys, Component is dropped, activities come before
travel.
"""
import sys

GROUPS = {
    "Smileys & Emotion": "smileys",
    "People & Body": "smileys",
    "Animals & Nature": "animals",
    "Food & Drink": "foods",
    "Activities": "activities",
    "Travel & Places": "travel",
    "Objects": "objects",
    "Symbols": "symbols",
    "Flags": "flags",
}
ORDER = ["smileys", "animals", "foods", "activities", "travel", "objects", "symbols", "flags"]
SKIN_TONES = set(range(0x1F3FB, 0x1F400))


def quoted(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


def main(source, target):
    categories = {name: [] for name in ORDER}
    names = {}
    toned = set()
    group = None
    with open(source, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# group:"):
                group = GROUPS.get(line.split(":", 1)[1].strip())
                continue
            if not line.strip() or line.startswith("#") or group is None:
                continue
            fields, _, comment = line.partition("#")
            points, _, status = fields.partition(";")
            if status.strip() != "fully-qualified":
                continue
            codes = [int(p, 16) for p in points.split()]
            if any(c in SKIN_TONES for c in codes):
                toned.add("".join(chr(c) for c in codes if c not in SKIN_TONES))
                continue
            emoji = "".join(chr(c) for c in codes)
            # "# 😀 E1.0 grinning face"
            parts = comment.strip().split(" ", 2)
            names[emoji] = parts[2].strip() if len(parts) == 3 else ""
            categories[group].append(emoji)
    with open(target, "w", encoding="utf-8") as out:
        out.write("// Generated from emoji-test.txt by gen_emoji_table.py. Do not edit.\n")
        out.write('#include "ui/emoji/emoji_table.h"\n\nnamespace ui {\n\n')
        out.write("const EmojiTableEntry kEmojiTable[] = {\n")
        for name in ORDER:
            emojis = categories[name]
            text = quoted(" ".join(emojis))
            labels = quoted("|".join(names[e] for e in emojis))
            tones = "".join("1" if e in toned else "0" for e in emojis)
            out.write('    {EmojiPickerCategory::%s, u8"%s", "%s", "%s"},\n' %
                      (name, text, labels, tones))
        out.write("};\n\nconst int kEmojiTableSize = %d;\n\n}  // namespace ui\n" % len(ORDER))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
