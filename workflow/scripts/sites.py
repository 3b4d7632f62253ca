#!/usr/bin/env python3
"""Lists the sites of one chromosome with their allele frequencies: runs the program with
`region = CHR` and no analysis, and keeps its alleles table (chrom, pos, id, major_frequency).
A chromosome without any site gives a table with its header only.

usage: sites.py CONFIG_JSON CHROM OUT_TSV
"""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scan_lib  # noqa: E402

COLUMNS = ["locus", "chrom", "pos", "id", "major_frequency"]


def main():
    config_path, chrom, out = sys.argv[1:4]
    with open(config_path) as handle:
        config = json.load(handle)
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(out))) as work:
        options = os.path.join(work, "options.txt")
        scan_lib.write_options(options, ["# sites of one chromosome"], region=chrom)
        prefix = os.path.join(work, "sites")
        arguments = [config["haplotrait"], "-f", options, "-g", config["genotypes"], "-o", prefix]
        rows = []
        if scan_lib.run_program(arguments, f"reading the sites of chromosome {chrom}"):
            header, rows = scan_lib.read_tsv(prefix + ".alleles.tsv")
            missing = [c for c in COLUMNS if c not in header]
            if missing:
                raise scan_lib.ScanError(f"{config['haplotrait']} writes no {', '.join(missing)} in its "
                                         "alleles table: it is too old for the scan, or the input "
                                         "names no sites (a VCF, BCF or PLINK fileset is needed)")
        scan_lib.write_tsv(out, COLUMNS, rows)


if __name__ == "__main__":
    scan_lib.main_guard(main)
