#!/usr/bin/env python3
"""Writes the inputs of the end-to-end cases threads_resampling_batches, threads_window_batches,
threads_sets_restarts, threads_restarts, threads_restarts_detail and window_restarts:
70 SNPs x 60 subjects whose haplotypes are mosaics of four founders (so that neighbouring SNPs are
in LD), with a case-control status in the genotype file that rises with founder 0 at SNP 2; the
window, haplotype-set and restart cases also get status.txt, the same status one a line
(window_restarts takes the first 16 SNPs only). threads_restarts_detail also gets qtl.txt, a
quantitative trait that rises with founder 0 at SNP 2, drawn after everything else from a
generator of its own, so that the other files stay as they were. Fixed seeds; the files are kept
in the case folders.

Their expected reports were made by the program as it was before the run could use several
threads (a single-threaded build of the previous version): the cases check that every thread
count prints exactly that report, with more shuffles, samples, pairs and windows than one batch
of the threaded loops holds. The expected reports of the restart cases were made the same way, by
the build before the random restarts could use several threads; they hold more restarts than one
batch of the threaded restart search.

Usage: tests/tools/make_thread_fixtures.py tests/data
"""
import random
import sys

LOCI = 70
SUBJECTS = 60


def main(root):
    rng = random.Random(20261216)
    alleles = [("A", "G") if j % 2 == 0 else ("C", "T") for j in range(LOCI)]
    founders = [[rng.random() < 0.35 for _ in range(LOCI)] for _ in range(4)]
    weights = [0.4, 0.3, 0.2, 0.1]

    def haplotype():
        f = rng.choices(range(4), weights)[0]
        first = f
        out = []
        for j in range(LOCI):
            if rng.random() < 0.08:
                f = rng.choices(range(4), weights)[0]
            bit = founders[f][j]
            if rng.random() < 0.02:
                bit = not bit
            out.append(bit)
        return out, first

    rows, status_lines, carrier_counts = [], [], []
    for s in range(SUBJECTS):
        (h1, f1), (h2, f2) = haplotype(), haplotype()
        carriers = (f1 == 0) + (f2 == 0)
        carrier_counts.append(carriers)
        status = 1 if rng.random() < (0.25 + 0.3 * carriers) else 0
        genotypes = []
        for j in range(LOCI):
            if rng.random() < 0.01:
                genotypes.append("*/*")
                continue
            a, b = sorted([alleles[j][h1[j]], alleles[j][h2[j]]])
            genotypes.append(a + "/" + b)
        rows.append("S%02d %d %s" % (s + 1, status, " ".join(genotypes)))
        status_lines.append("%d" % status)

    header = "# name status " + " ".join("rs%d" % (j + 1) for j in range(LOCI))
    for case in ("threads_resampling_batches", "threads_window_batches", "threads_sets_restarts",
                 "threads_restarts", "threads_restarts_detail"):
        with open("%s/%s/genotype.txt" % (root, case), "w") as f:
            f.write(header + "\n" + "\n".join(rows) + "\n")
    for case in ("threads_window_batches", "threads_sets_restarts", "threads_restarts"):
        with open("%s/%s/status.txt" % (root, case), "w") as f:
            f.write("\n".join(status_lines) + "\n")

    # The window case with restarts takes the first 16 SNPs only, to stay short.
    with open("%s/window_restarts/genotype.txt" % root, "w") as f:
        f.write(" ".join(header.split()[:19]) + "\n" + "\n".join(" ".join(row.split()[:18]) for row in rows) + "\n")
    with open("%s/window_restarts/status.txt" % root, "w") as f:
        f.write("\n".join(status_lines) + "\n")

    trait = random.Random(20261217)
    qtl_lines = ["%.3f" % (20.0 + 1.5 * c + trait.gauss(0.0, 2.0)) for c in carrier_counts]
    with open("%s/threads_restarts_detail/qtl.txt" % root, "w") as f:
        f.write("\n".join(qtl_lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/data")
