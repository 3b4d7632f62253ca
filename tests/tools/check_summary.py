#!/usr/bin/env python3
"""Independent calculation of a genotype-summary report.

Reads a genotype file and an option file and prints the report a run without analyses must
produce: the option echo, the reader's warnings, the missing-data listing, the allele,
polymorphism and genotype-count tables, the per-subject listing (extra_message) and the closing
line. Used to check the expected.out files of the tests/data/genotype_* and summary_* cases:

    python3 tests/tools/check_summary.py OPTIONS GENOTYPES [-v] > expected.out

(-v: the run's command line has -v, which turns extra_message on.)

The numbers come from the textbook formulas, computed here from scratch:
  p = c0 / n, PIC = 1 - sum p_i^2 - sum_{i<j} 2 p_i^2 p_j^2,
  H = n (1 - S2) / (n - 1), V = 2 / (n (n - 1)) [2 (n - 2)(S3 - S2^2) + S2 - S2^2],
  HWE = N (b^2/4 - ac)^2 / ((a + b/2)^2 (c + b/2)^2), p-value = erfc(sqrt(x / 2)) (chi-square, 1 df).
Only the option keywords that change the summary are understood (genotype_format, reject_missing,
extra_message, phenotype_format); every option line is echoed.

Pure Python 3, no third-party modules.
"""
import math
import sys

NAN = float("nan")


def c_format(fmt, value):
    """printf-style formatting, with a NaN printed as this platform's C library prints 0/0."""
    if isinstance(value, float) and math.isnan(value):
        width = int(fmt[1:].split(".")[0]) if fmt[1:2].isdigit() else 0
        return "-nan".rjust(width)
    return fmt % value


def div(x, y):
    if y == 0:
        if x == 0:
            return NAN
        return math.copysign(math.inf, x) * math.copysign(1.0, y)
    return x / y


def read_options(path):
    opts = {"layout": 0, "reject_missing": 0, "extra": 0, "with_id": False}
    echo = []
    with open(path, "rb") as f:
        for raw in f.read().decode("latin-1").split("\n"):
            echo.append(raw.split("\r")[0])
        if echo and echo[-1] == "":
            echo.pop()
    for line in echo:
        text = line.split("#")[0].strip()
        if text.startswith("genotype_format"):
            opts["layout"] = 1 if "prefile" in text and "original" not in text else 0
        elif text.startswith("reject_missing"):
            opts["reject_missing"] = int(text.split("=")[1].split()[0])
        elif text.startswith("extra_message"):
            opts["extra"] = 1
        elif text.startswith("phenotype"):
            opts["with_id"] = "with_ID" in text
    return opts, echo


def read_genotypes(path, layout):
    """Returns (names, warnings, per-subject list of (first, second) allele texts per locus)."""
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\n")
    subjects = []
    warnings = []
    for line in lines:
        if "#" in line:
            line = line[: line.index("#")]
        elif "\r" in line:
            line = line[: line.index("\r")]
        cols = line.replace("\t", " ").split()
        if not cols:
            continue
        name = cols[0]
        if len(name) > 10:
            warnings.append("$$$ Subject name, %s, is too long. First 10 characters are used." % name)
            name = name[:10]
        pairs = []
        if layout == 0:
            for col in cols[2:]:
                if "/" in col:
                    a, b = col.split("/", 1)
                else:
                    a = b = col
                pairs.append((a or "*", b or "*"))
        else:
            alleles = ["*" if a == "0" else a for a in cols[6:]]
            for k in range(0, len(alleles) - 1, 2):
                pairs.append((alleles[k], alleles[k + 1]))
        subjects.append((name, pairs))
    return subjects, warnings


def summary(subjects, opts):
    out = []
    n_loci = len(subjects[0][1])
    loci = []
    for l in range(n_loci):
        order = []  # names in order of first appearance
        count = {}
        missing = 0
        for _, pairs in subjects:
            for allele in pairs[l]:
                if allele == "*":
                    missing += 1
                    continue
                if allele not in count:
                    order.append(allele)
                    count[allele] = 0
                count[allele] += 1
        assert len(order) <= 2, "this checker covers accepted files only"
        names = order + [""] * (2 - len(order))
        if len(order) == 1:
            names[1] = "   "
        totals = [count.get(order[0], 0) if order else 0, count[order[1]] if len(order) > 1 else 0]
        # The allele with more copies is the major one; ties keep the first seen.
        if totals[0] < totals[1]:
            names.reverse()
            totals.reverse()
        genotypes = [0, 0, 0]
        for _, pairs in subjects:
            a, b = pairs[l]
            if a != "*" and b != "*":
                genotypes[(a != names[0]) + (b != names[0])] += 1
        loci.append({"k": len(order), "names": names, "totals": totals, "missing": missing, "gt": genotypes})

    rows = []
    for i, (name, pairs) in enumerate(subjects):
        ml = sum(1 for a, b in pairs if a == "*" or b == "*")
        ma = sum((a == "*") + (b == "*") for a, b in pairs)
        if ml:
            mark = " : may be rejected" if opts["reject_missing"] >= 1 and ml >= opts["reject_missing"] else ""
            rows.append("  %10d    %10s  %14d  %17d%s" % (i + 1, name, ml, ma, mark))
    if rows:
        out.append("")
        out.append("Missing data in genotype file")
        out.append("  subject No  subject name  number of loci  number of alleles")
        out.extend(rows)
        out.append("Number of subjects which have missing data is %d" % len(rows))

    out.append("")
    out.append("Number of subjects = %d, number of loci = %d in genotype file" % (len(subjects), n_loci))
    out.append("")
    out.append("Alleles for each locus")
    out.append("               Major allele          Minor allele        Missing")
    out.append("  locus    name count frequency  name count frequency  name count   total")
    for l, d in enumerate(loci):
        c0, c1 = d["totals"]
        n = c0 + c1
        p = div(c0, n)
        d["p"] = p
        d["n"] = n
        q = NAN if math.isnan(p) else 1.0 - p
        out.append("%7d   %5s %5d %s %5s %5d %s %5s %5d %7d" % (
            l + 1, d["names"][0], c0, c_format("%9.4f", p), d["names"][1], c1, c_format("%9.4f", q), "*",
            d["missing"], n + d["missing"]))

    out.append("Polymorphism parameters for each locus")
    out.append("  locus         PIC  heterozygosity  variance  statistics for HWE    p-value")
    for l, d in enumerate(loci):
        k, n, p = d["k"], d["n"], d["p"]
        freqs = [p, NAN if math.isnan(p) else 1.0 - p][:k]
        pic = 1.0 - sum(f * f for f in freqs) - sum(
            2.0 * freqs[i] ** 2 * freqs[j] ** 2 for i in range(k) for j in range(i + 1, k))
        s2 = sum(f * f for f in freqs)
        s3 = sum(f ** 3 for f in freqs)
        het = div(n * (1.0 - s2), n - 1.0)
        var = div(2.0, n * (n - 1.0)) * (2.0 * (n - 2.0) * (s3 - s2 * s2) + s2 - s2 * s2) \
            if n * (n - 1) != 0 else div(2.0 * (s2 + 2.0 * (n - 2.0) * s3 + (3.0 - 2.0 * n) * s2 * s2), n * (n - 1.0))
        a, b, c = d["gt"]
        if b == 0 and (a == 0 or c == 0):
            hwe = 0.0  # one allele among the complete genotypes: no departure
        else:
            e = b / 2.0
            hwe = (a + b + c) * (e * e - a * c) ** 2 / ((a + e) ** 2 * (c + e) ** 2)
        pv = math.erfc(math.sqrt(hwe / 2.0))
        out.append("%7d   %s %s %s %s  %s" % (
            l + 1, c_format("%9.4f", pic), c_format("%15.4f", het), c_format("%9.2e", var),
            c_format("%19.4f", hwe), c_format("%9.2e", pv)))

    out.append("Genotype counts for each locus")
    out.append("  locus    genotype count    genotype count    genotype count  total")
    for l, d in enumerate(loci):
        n0, n1 = d["names"]
        g = d["gt"]
        if d["k"] == 1:
            out.append(("%7d %11s %5d" + " " * 38 + "%5d") % (l + 1, n0 + "/" + n0, g[0], sum(g)))
        else:
            out.append("%7d %11s %5d %11s %5d %11s %5d  %5d" % (
                l + 1, n0 + "/" + n0, g[0], n0 + "/" + n1, g[1], n1 + "/" + n1, g[2], sum(g)))

    if opts["extra"]:
        out.append("")
        out.append("Genotype for each subject")
        out.append("  subject name   genotype")
        for name, pairs in subjects:
            text = "  %12s  " % name
            for l, (a, b) in enumerate(pairs):
                rank = {"*": 2, loci[l]["names"][0]: 0, loci[l]["names"][1]: 1}
                low, high = sorted((a, b), key=lambda x: rank[x])
                text += " %s/%s" % (low, high)
            out.append(text)
    return out


def main():
    opts, echo = read_options(sys.argv[1])
    if "-v" in sys.argv[3:]:
        opts["extra"] = 1
    subjects, warnings = read_genotypes(sys.argv[2], opts["layout"])
    lines = ["Option data echo", "=========="] + echo + ["=========="]
    lines += warnings
    lines += summary(subjects, opts)
    lines += ["", "Execution successfully ended"]
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
