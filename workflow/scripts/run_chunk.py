#!/usr/bin/env python3
"""Runs the program on one chunk of the scan and keeps the windows the chunk owns, numbered as
one run over the whole input numbers them (windows and loci).

The chunk's run numbers its windows from 1 at the first filtered locus of its region; the chunk
owns windows skip + 1 .. skip + count of that run (see plan.py). Each owned window is checked
against the plan (the position and ID of its first SNP) before it is kept.

usage: run_chunk.py CONFIG_JSON PLAN_JSON CHUNK_NAME OUT_TSV [THREADS]
THREADS: the cores the job was given (Snakemake lowers config `threads` to --cores).
"""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scan_lib  # noqa: E402


def owned_rows(rows, chunk, size):
    skip, count, first = chunk["skip"], chunk["count"], chunk["first_window"]
    kept = []
    seen = {(row["trait"], row["mode"]): 0 for row in rows}
    for row in rows:
        number = int(row["window"])
        if not skip < number <= skip + count:
            continue
        row = dict(row)
        row["window"] = str(first + number - skip - 1)
        row["loci"] = ",".join(str(chunk["locus_offset"] + int(locus)) for locus in row["loci"].split(","))
        if len(row["loci"].split(",")) != size:
            raise scan_lib.ScanError(f"chunk {chunk['region']}: window {number} holds {row['loci']}, the plan "
                                     f"expected windows of {size} loci")
        series = (row["trait"], row["mode"])
        seen[series] = seen.get(series, 0) + 1
        expected = None
        if number == skip + 1:
            expected = chunk["first_start"]
        elif number == skip + count:
            expected = chunk["last_start"]
        if expected is not None and [int(row["start_pos"]), row["first_id"]] != expected:
            raise scan_lib.ScanError(
                f"chunk {chunk['region']}: window {number} starts at {row['chrom']}:{row['start_pos']} "
                f"({row['first_id']}), the plan expected {chunk['chrom']}:{expected[0]} ({expected[1]}); "
                "did the genotype file change since the scan was planned?")
        kept.append(row)
    for series, number in seen.items():
        if number != count:
            raise scan_lib.ScanError(f"chunk {chunk['region']}: {number} windows of {' '.join(series)}, "
                                     f"the plan expected {count}")
    return kept


def main():
    config_path, plan_path, name, out = sys.argv[1:5]
    with open(config_path) as handle:
        config = json.load(handle)
    if len(sys.argv) > 5:
        config["threads"] = int(sys.argv[5])
    with open(plan_path) as handle:
        plan = json.load(handle)
    chunk = next((c for c in plan["chunks"] if c["name"] == name), None)
    if chunk is None:
        raise scan_lib.ScanError(f"chunk {name} is not in the plan {plan_path}")
    lines = scan_lib.option_lines(config)
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(out))) as work:
        options = os.path.join(work, "options.txt")
        scan_lib.write_options(options, lines, region=chunk["region"])
        prefix = os.path.join(work, "chunk")
        arguments = scan_lib.program_arguments(config, options, prefix)
        rows = []
        # A region without any site (the input changed, or a hand-made plan) is an empty table.
        if scan_lib.run_program(arguments, f"chunk {chunk['region']}"):
            path = prefix + ".windows.tsv"
            if not os.path.exists(path):
                raise scan_lib.ScanError(f"chunk {chunk['region']}: the program wrote no window table")
            header, rows = scan_lib.read_tsv(path)
            if header != scan_lib.WINDOW_COLUMNS:
                raise scan_lib.ScanError(f"chunk {chunk['region']}: window table columns {header} are not "
                                         f"the ones this workflow knows ({scan_lib.WINDOW_COLUMNS})")
            rows = owned_rows(rows, chunk, plan["window"])
        scan_lib.write_tsv(out, scan_lib.WINDOW_COLUMNS, rows)


if __name__ == "__main__":
    scan_lib.main_guard(main)
