#!/usr/bin/env python3
"""Cuts the chromosomes into chunks so that every window of one run over the whole input that
lies on one chromosome belongs to exactly one chunk.

The windows slide one locus at a time along the loci that pass SNP_rejection (major allele
frequency below 1 - x). Window g (from 0) holds filtered loci g .. g + W - 1 of the whole input,
and its number in one run is g + 1; its loci are numbered among all sites of the input. A chunk owns the windows that start at up to chunk_snps
consecutive filtered loci of one chromosome; its region runs from the first owned start to the
last locus of the last owned window, so each of its windows is whole. Windows that would cross
from one chromosome to the next belong to no chunk.

usage: plan.py CONFIG_JSON OUT_JSON CHROM=SITES_TSV ...
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scan_lib  # noqa: E402

MAX_LOCI = 32


def read_sites(path, chrom, rejection):
    """All sites of a chromosome, in file order, and the (index, position, id) of those that pass
    SNP_rejection. Regions pick sites by position, so the positions must not go back."""
    _, rows = scan_lib.read_tsv(path)
    limit = 1.0 - rejection
    positions, kept = [], []
    for index, row in enumerate(rows):
        position = int(row["pos"])
        if positions and position < positions[-1]:
            raise scan_lib.ScanError(f"the sites of chromosome {chrom} are not sorted by position "
                                     f"({row['id']} at {position} follows {positions[-1]}); sort the "
                                     "input (bcftools sort, plink --make-bed) before a scan")
        positions.append(position)
        frequency = float("nan") if row["major_frequency"] == "NA" else float(row["major_frequency"])
        # Strictly below: a monomorphic locus carries no information on LD; NaN never passes.
        if frequency < limit:
            kept.append((index, position, row["id"]))
    return positions, kept


def plan(config, chromosomes):
    scan_lib.option_lines(config)  # refuses settings a scan cannot honour before any work
    rejection = float(config.get("SNP_rejection") or 0.0)
    window = int(config.get("window", 9))
    chunk = int(config.get("chunk_snps", 200))
    if chunk < 1:
        raise scan_lib.ScanError(f"chunk_snps must be at least 1, not {chunk}")
    sites = [(chrom,) + read_sites(path, chrom, rejection) for chrom, path in chromosomes]
    total = sum(len(kept) for _, _, kept in sites)
    if total == 0:
        raise scan_lib.ScanError("No loci fit the SNP rejection criteria for the sliding window test.")
    # A run narrows a window wider than its filtered loci to all of them.
    size = min(window, total)
    if size > MAX_LOCI:
        raise scan_lib.ScanError(f"Window size {size} exceeds program capability of {MAX_LOCI} loci.")
    chunks = []
    window_offset = 0  # filtered loci of the chromosomes before
    locus_offset = 0   # sites of the chromosomes before
    for chrom, positions, kept in sites:
        starts = len(kept) - size + 1
        for first in range(0, max(starts, 0), chunk):
            last = min(first + chunk, starts) - 1
            begin_pos = kept[first][1]
            end_pos = kept[last + size - 1][1]
            # Filtered loci before the first owned start that share its position lie in the
            # region too; the chunk's own run numbers its windows from them.
            skip = 0
            while first - skip - 1 >= 0 and kept[first - skip - 1][1] == begin_pos:
                skip += 1
            # The region's first site, whose number in the chunk's run is 1.
            head = positions.index(begin_pos)
            chunks.append({
                "name": f"{chrom}_{first + 1}",
                "chrom": chrom,
                "region": f"{chrom}:{begin_pos}-{end_pos}",
                "skip": skip,
                "count": last - first + 1,
                "first_window": window_offset + first + 1,
                "locus_offset": locus_offset + head,
                "first_start": list(kept[first][1:]),
                "last_start": list(kept[last][1:]),
            })
        window_offset += len(kept)
        locus_offset += len(positions)
    return {"window": size, "filtered_loci": {c: len(k) for c, _, k in sites},
            "chromosomes": [c for c, _ in chromosomes], "chunks": chunks}


def main():
    config_path, out = sys.argv[1:3]
    with open(config_path) as handle:
        config = json.load(handle)
    chromosomes = [tuple(arg.split("=", 1)) for arg in sys.argv[3:]]
    result = plan(config, chromosomes)
    temporary = f"{out}.partial-{os.getpid()}"
    with open(temporary, "w") as handle:
        json.dump(result, handle, indent=1)
    os.replace(temporary, out)


if __name__ == "__main__":
    scan_lib.main_guard(main)
