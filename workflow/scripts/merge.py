#!/usr/bin/env python3
"""Merges the chunk tables into one genome-wide window table, in the order of one run over the
whole input: one block per mode (in the order of mode_of_inheritance) and trait (binary before
quantitative, as the report prints them), each sorted by window number, that is by chromosome
(in the order of the input) and position.

usage: merge.py CONFIG_JSON OUT_TSV CHUNK_TSV ...
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scan_lib  # noqa: E402


def main():
    config_path, out = sys.argv[1:3]
    with open(config_path) as handle:
        config = json.load(handle)
    modes = config.get("mode_of_inheritance") or ["dominant"]
    if isinstance(modes, str):
        modes = [m.strip() for m in modes.split(",")]
    rows = []
    for path in sys.argv[3:]:
        header, chunk_rows = scan_lib.read_tsv(path)
        if header != scan_lib.WINDOW_COLUMNS:
            raise scan_lib.ScanError(f"{path}: columns {header} are not those of a window table")
        rows += chunk_rows
    ordered = []
    for mode in modes:
        for trait in ("binary", "quantitative"):
            ordered += sorted((r for r in rows if r["mode"] == mode and r["trait"] == trait),
                              key=lambda r: int(r["window"]))
    if len(ordered) != len(rows):
        raise scan_lib.ScanError(f"{len(rows) - len(ordered)} chunk rows are of a mode that is not in "
                                 f"mode_of_inheritance ({', '.join(modes)})")
    scan_lib.write_tsv(out, scan_lib.WINDOW_COLUMNS, ordered)


if __name__ == "__main__":
    scan_lib.main_guard(main)
