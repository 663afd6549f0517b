#!/usr/bin/python3
"""Writes the consumer project the README shows under "Using it in your
project": its first ```cmake block as CMakeLists.txt and its first ```cpp
block as main.cpp, into the folder given. Fails when either is missing, so
the README cannot drift from what the test builds."""
import pathlib
import re
import sys

readme, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
text = readme.read_text(encoding="utf-8")
start = text.find("\n## Using it in your project\n")
if start < 0:
    sys.exit("README: no section '## Using it in your project'")
end = text.find("\n## ", start + 1)
section = text[start:end if end >= 0 else len(text)]
blocks = {}
for lang, body in re.findall(r"\n```(\w+)\n(.*?)\n```", section, re.S):
    blocks.setdefault(lang, body + "\n")
for lang, name in (("cmake", "CMakeLists.txt"), ("cpp", "main.cpp")):
    if lang not in blocks:
        sys.exit(f"README: the section has no ```{lang} block")
    out.mkdir(parents=True, exist_ok=True)
    (out / name).write_text(blocks[lang], encoding="utf-8")
