#!/usr/bin/env python3
"""Runs haplotrait over a matrix of degenerate inputs and analyses, and sorts the outcomes.

Each cell is one run: a small data set that is degenerate in one way (one subject, one locus, all
alleles missing at a locus, every subject excluded, monomorphic loci, unknown phenotypes, a constant
trait, 32 loci heterozygous everywhere, very long names and lines, files that are not plain text,
...) under one analysis (summary, haplotype inference with restarts, bootstrap, outliers and
diplotypes, pairwise LD, case-control and QTL association with every mode, restarts, confidence
intervals, permutation and bootstrap, tests of haplotype sets, sliding windows, ...).

A run must end either with the report and "Execution successfully ended" (exit status 0) or with a
message and exit status 1. The script flags everything else:

    CRASH     killed by a signal, or an exit status other than 0 and 1
    HANG      still running at the timeout (an endless loop)
    SANITIZER a report of AddressSanitizer or UndefinedBehaviorSanitizer on standard error
    SILENT    exit status 1 without a "*** " message line on standard output
    UNENDED   exit status 0 without the closing line
    NAN       "nan" or "inf" somewhere in the report (to be reviewed: some are documented)
    ok        none of the above (status 0), or
    refused   exit status 1 with a message

    python3 tests/tools/degenerate_matrix.py --binary build/haplotrait [--binary build-sanitize/haplotrait]
        [--timeout 60] [--only PATTERN] [--keep DIR] [--show CELL] [--compare]

With --compare, a set of the degenerate data sets is run under the analyses that the independent
references (em_reference.py, bootstrap_reference.py, association_reference.py,
association_resampling_reference.py) model, and each report is compared with the reference's:
MATCH, DIFFER (a finding), or the reason the reference gave up on the input.

Plain Python 3, no third-party modules. Every run uses the seed -s 1, so the matrix is repeatable.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SEED = "1"


# ---------------------------------------------------------------------------------------------
# Data sets. A data set is a dict: genotype lines, optional phenotype / QTL file texts, and the
# target haplotype to use (None: derived from the data).

def genotype_line(name, phenotype, alleles):
    return "%s %s %s\n" % (name, phenotype, " ".join(alleles))


def simulated(subjects=16, loci=3, seed=7, missing=0.0):
    """A small cohort from four haplotypes, with alternating phenotypes and varied trait values."""
    rng = random.Random(seed)
    pool = [[rng.choice("AB") for _ in range(loci)] for _ in range(4)]
    lines = []
    for i in range(subjects):
        h1 = rng.choice(pool)
        h2 = rng.choice(pool)
        alleles = []
        for j in range(loci):
            pair = sorted([h1[j], h2[j]])
            if missing and rng.random() < missing:
                pair = ["*", "*"]
            alleles.append("%s/%s" % tuple(pair))
        lines.append(genotype_line("S%02d" % (i + 1), i % 2, alleles))
    return lines


def phenotype_text(n, value=None):
    return "".join("%s\n" % (value if value is not None else i % 2) for i in range(n))


def qtl_text(n, values=None):
    if values is None:
        values = [1.0 + 0.37 * ((i * 7) % 11) for i in range(n)]
    return "".join("%g\n" % v for v in values)


def dataset(lines, phenotype=None, qtl=None, target=None, extra_files=None):
    n = len(lines)
    return {
        "genotype": "".join(lines),
        "phenotype": phenotype if phenotype is not None else phenotype_text(n),
        "qtl": qtl if qtl is not None else qtl_text(n),
        "target": target,
        "files": extra_files or {},
    }


def derive_target(genotype_text):
    """B at the first locus where B occurs, '*' at every other locus."""
    rows = [line.split() for line in genotype_text.splitlines() if line.strip() and not line.startswith("#")]
    if not rows:
        return ""
    loci = len(rows[0]) - 2
    for j in range(loci):
        if any("B" in row[2 + j] for row in rows if len(row) > 2 + j):
            return "-".join("B" if k == j else "*" for k in range(j + 1))
    return "*"


# ---------------------------------------------------------------------------------------------
# Analyses: option text and the trait file switch. {target} is replaced by the data set's target.

ALL_MODES = "mode_of_inheritance=dominant,recessive,genotype,over_dominant\n"
ASSOCIATION = ("target_haplotype={target}\n" + ALL_MODES + "maximum_LRC_search = 2\nconfidence_interval\n"
               "permutation = 3\nbootstrap = 2\noutlier\ndiplotype_output\n")
SETS = ALL_MODES + "test_of_haplotype_set\nconfidence_interval\npermutation = 2\n"

ANALYSES = {
    "summary": ("# nothing but the summary\n", None),
    "haplotype": ("haplotype\nmaximum_LRC_search = 2\nbootstrap = 2\noutlier\ndiplotype_output\n", None),
    "LD": ("pairwiseLD\nextra_message\n", None),
    "cc": (ASSOCIATION, "-p"),
    "qtl": ("QTL\n" + ASSOCIATION, "-Q"),
    "cc_auto_perm": ("target_haplotype={target}\npermutation\n", "-p"),
    "cc_sets": (SETS, "-p"),
    "qtl_sets": ("QTL\n" + SETS, "-Q"),
    "haplotype_detail": ("haplotype\nmaximum_LRC_search = 2,1\nextra_message\noutlier\n", None),
    "cc_detail": ("target_haplotype={target}\n" + ALL_MODES + "maximum_LRC_search = 2,1\nextra_message\n"
                  "bootstrap = 2\n", "-p"),
    "qtl_detail": ("QTL\ntarget_haplotype={target}\n" + ALL_MODES + "maximum_LRC_search = 2,1\nextra_message\n"
                   "bootstrap = 2\n", "-Q"),
    "htsnp": ("htSNP\n", None),
    "select_htsnp": ("select_htSNP = 1,3,99,0\nconfidence_interval\n", "-p"),
    "window_cc": (ALL_MODES + "window = 2\nconfidence_interval\n", "-p"),
    "window_qtl": ("QTL\n" + ALL_MODES + "window = 2\nconfidence_interval\n", "-Q"),
}
# Analyses whose whole report the independent references write (tests/tools/*_reference.py):
# with --compare the report of such a cell is also compared with the reference's, byte for byte.
REFERENCE_ANALYSES = {
    "ref_haplotype": ("haplotype\nmaximum_LRC_search = 2\ndiplotype_output\n", None, "em_reference.py"),
    "ref_haplotype_bootstrap": ("haplotype\nbootstrap = 2\n", None, "bootstrap_reference.py"),
    "ref_LD": ("pairwiseLD\n", None, "em_reference.py"),
    "ref_cc": ("target_haplotype={target}\n" + ALL_MODES + "maximum_LRC_search = 2\nconfidence_interval\noutlier\n"
               "diplotype_output\n", "-p", "association_reference.py"),
    "ref_qtl": ("QTL\ntarget_haplotype={target}\n" + ALL_MODES + "maximum_LRC_search = 2\nconfidence_interval\n"
                "outlier\ndiplotype_output\n", "-Q", "association_reference.py"),
    "ref_cc_resampling": ("target_haplotype={target}\n" + ALL_MODES + "permutation = 3\nbootstrap = 2\n", "-p",
                          "association_resampling_reference.py"),
    "ref_qtl_resampling": ("QTL\ntarget_haplotype={target}\n" + ALL_MODES + "permutation = 3\nbootstrap = 2\n", "-Q",
                           "association_resampling_reference.py"),
    "ref_cc_sets": (ALL_MODES + "test_of_haplotype_set\nconfidence_interval\n", "-p", "association_reference.py"),
    "ref_qtl_sets": ("QTL\n" + ALL_MODES + "test_of_haplotype_set\nconfidence_interval\n", "-Q",
                     "association_reference.py"),
    "ref_window_cc": (ALL_MODES + "window = 2\n", "-p", "association_reference.py"),
    "ref_window_qtl": ("QTL\n" + ALL_MODES + "window = 2\n", "-Q", "association_reference.py"),
}
for name, (text, switch, _) in REFERENCE_ANALYSES.items():
    ANALYSES[name] = (text, switch)
DEFAULT_ANALYSES = [name for name in ANALYSES if name not in REFERENCE_ANALYSES]
COMPARED_DATA = ["base", "single_subject", "two_subjects", "single_locus", "all_missing_locus", "monomorphic_all",
                 "monomorphic_one", "all_affected", "all_unaffected", "trait_two_values", "htsnp_one_common",
                 "perfect_association", "em_criteria_huge", "em_criteria_zero", "normal_ties", "window_1",
                 "window_n", "window_wide", "bootstrap_1"]


# ---------------------------------------------------------------------------------------------
# The matrix: data set name -> (data set, analyses, extra option lines).

def heterozygous_everywhere(subjects, loci):
    return [genotype_line("H%d" % i, i % 2, ["A/B"] * loci) for i in range(subjects)]


def long_line_data():
    # 3000 loci (about 12000 characters a line), names far beyond 10 characters.
    rng = random.Random(3)
    lines = []
    for i in range(6):
        alleles = ["%s/%s" % tuple(sorted(rng.choice("AB") for _ in range(2))) for _ in range(3000)]
        lines.append(genotype_line("N%d_" % i + "x" * 300, i % 2, alleles))
    return lines


def matrix():
    base = simulated()
    cells = {}

    def add(name, data, analyses=None, options=""):
        cells[name] = (data, analyses or DEFAULT_ANALYSES, options)

    add("base", dataset(base))
    add("single_subject", dataset(simulated(subjects=1)))
    add("two_subjects", dataset(simulated(subjects=2)))
    add("single_locus", dataset(simulated(loci=1)))
    missing_locus = [re.sub(r"^(\S+ \S+ \S+) \S+", r"\1 */*", line) for line in base]
    add("all_missing_locus", dataset(missing_locus))
    add("all_missing_locus_selected", dataset(missing_locus), options="select_loci = 1,2,3\n")
    add("only_locus_missing", dataset([genotype_line("S%d" % i, i % 2, ["*/*"]) for i in range(6)]))
    # Each subject misses one locus, a different one in turn, so that every locus stays typed.
    excluded = []
    for i, line in enumerate(base):
        words = line.split()
        words[2 + i % 3] = "*/*"
        excluded.append(" ".join(words) + "\n")
    add("every_subject_excluded", dataset(excluded), options="reject_missing = 1\n")
    add("monomorphic_all", dataset([genotype_line("S%d" % i, i % 2, ["A/A"] * 3) for i in range(8)]))
    mono_one = [re.sub(r"^(\S+ \S+ \S+) \S+", r"\1 A/A", line) for line in base]
    add("monomorphic_one", dataset(mono_one))
    unknown = [re.sub(r"^(\S+) \S+", r"\1 9", line) for line in base]
    add("phenotypes_unknown", dataset(unknown, phenotype=phenotype_text(len(base), 9)))
    add("all_affected", dataset(base, phenotype=phenotype_text(len(base), 1)))
    add("all_unaffected", dataset(base, phenotype=phenotype_text(len(base), 0)))
    add("trait_equal", dataset(base, qtl=qtl_text(len(base), [2.5] * len(base))))
    add("trait_one_value", dataset(base, qtl="3.5\n"))
    add("trait_two_values", dataset(base, qtl="3.5\n1.0\n"))
    add("het32", dataset(heterozygous_everywhere(2, 32)), ["haplotype", "cc", "qtl", "htsnp"])
    add("het31_one", dataset(heterozygous_everywhere(1, 31)), ["haplotype"])
    add("loci33", dataset(simulated(loci=33)), ["haplotype", "cc", "LD", "window_cc"])
    add("long_lines", dataset(long_line_data()), ["haplotype", "cc", "qtl"], options="select_loci = 1,2,3\n")
    add("window_1", dataset(base), ["window_cc", "window_qtl"], options="window = 1\n")
    add("window_n", dataset(base), ["window_cc", "window_qtl"], options="window = 3\n")
    add("window_wide", dataset(base), ["window_cc", "window_qtl"], options="window = 40\n")
    add("window_33", dataset(simulated(loci=40)), ["window_cc"], options="window = 33\n")
    one_common = [genotype_line("S%d" % i, i % 2, ["A/A", "B/B", "A/A"]) for i in range(10)]
    one_common.append(genotype_line("R", 1, ["A/B", "A/B", "A/B"]))
    add("htsnp_one_common", dataset(one_common), ["htsnp", "cc_sets", "qtl_sets", "window_cc"])
    add("bootstrap_1", dataset(base), ["haplotype", "cc", "qtl"], options="bootstrap = 1\n")
    # Perfect association: carriers of B at locus 1 affected, the others not.
    perfect = []
    for i in range(20):
        carrier = i % 2
        perfect.append(genotype_line("P%d" % i, carrier, ["A/B" if carrier else "A/A", "A/A" if i % 3 else "A/B"]))
    add("perfect_association", dataset(perfect, phenotype="".join("%d\n" % (i % 2) for i in range(20)),
                                       qtl="".join("%d\n" % (10 * (i % 2)) for i in range(20))),
        ["cc", "qtl", "cc_auto_perm", "cc_sets"])
    # The asymptotic p-value underflows to 0: the automatic count is 0 and no shuffle runs.
    large = []
    for i in range(2000):
        carrier = i % 2
        large.append(genotype_line("L%d" % i, carrier, ["A/B" if carrier else "A/A", "A/A" if i % 3 else "A/B"]))
    add("perfect_association_large", dataset(large, phenotype="".join("%d\n" % (i % 2) for i in range(2000))),
        ["cc_auto_perm"])
    add("initial_penetrance_0", dataset(base), ["cc", "cc_sets"], options="initial_penetrance = 0,0,0\n")
    add("initial_penetrance_1", dataset(base), ["cc", "cc_sets"], options="initial_penetrance = 1,1,1\n")
    add("confidence_level_0", dataset(base), ["cc", "qtl", "cc_sets"], options="confidence_interval = 0\n")
    add("confidence_level_1", dataset(base), ["cc", "qtl", "qtl_sets"], options="confidence_interval = 1\n")
    add("significance_0", dataset(base), ["cc", "qtl"], options="significance_level = 0\n")
    add("significance_1", dataset(base), ["cc", "qtl"], options="significance_level = 1\n")
    add("em_criteria_huge", dataset(base), ["haplotype", "cc", "qtl", "LD", "window_cc"],
        options="EM_iteration_criteria = 1e100\n")
    add("em_criteria_tiny", dataset(base), ["haplotype", "cc", "qtl", "LD"],
        options="EM_iteration_criteria = 1e-300\n")
    add("em_criteria_zero", dataset(base), ["haplotype", "cc", "qtl", "LD"], options="EM_iteration_criteria = 0\n")
    add("em_criteria_minus1", dataset(base), ["haplotype", "cc", "qtl", "LD"],
        options="EM_iteration_criteria = -1\n")
    add("em_criteria_minus2", dataset(base), ["haplotype", "cc", "qtl", "LD"],
        options="EM_iteration_criteria = -2\n")
    add("normal_ties", dataset(base, qtl=qtl_text(len(base), [1, 2, 2, 3, 3, 3, 4, 5, 5, 6, 7, 7, 7, 7, 8, 9])),
        ["qtl", "qtl_sets", "window_qtl"], options="convert_Normal_distribution\n")
    add("normal_equal", dataset(base, qtl=qtl_text(len(base), [4.0] * len(base))), ["qtl"],
        options="convert_Normal_distribution\n")
    add("pheno_no_match", dataset(base, phenotype="X1 1\nX2 0\n", qtl="X1 1.5\nX2 0.5\n"),
        ["cc", "qtl", "window_cc"], options="phenotype_format = with_ID\n")
    # -p and -Q share one trait file name: both analyses read the file named last.
    add("both_traits", dataset(base), ["cc", "cc_sets", "window_cc"])
    add("carriage_returns", dataset([line.replace("\n", "\r\n") for line in base],
                                    phenotype=phenotype_text(len(base)).replace("\n", "\r\n"),
                                    qtl=qtl_text(len(base)).replace("\n", "\r\n")), ["cc", "qtl"])
    add("no_final_newline", dataset(base, phenotype=phenotype_text(len(base)).rstrip("\n"),
                                    qtl=qtl_text(len(base)).rstrip("\n")), ["cc", "qtl"])
    add("utf8_names", dataset([re.sub(r"^S", "Ü", line) for line in base]), ["haplotype", "cc"],
        options="phenotype_format = with_ID\n")
    add("carriage_returns_only", dataset([line.replace("\n", "\r") for line in base],
                                         phenotype=phenotype_text(len(base)).replace("\n", "\r"),
                                         qtl=qtl_text(len(base)).replace("\n", "\r")), ["summary", "cc", "qtl"])
    add("long_trait_lines", dataset(base, phenotype="S01 " + "1" * 3000 + "\n", qtl="S01 " + "1" * 3000 + "\n"),
        ["cc", "qtl"], options="phenotype_format = with_ID\n")
    add("long_option_line", dataset(base), ["haplotype", "cc"],
        options="# " + "x" * 5000 + "\ntarget_haplotype=" + "-".join(["B"] + ["*"] * 1500) + "\n")
    add("nul_byte", dataset(base[:3] + ["S99 1 A/\0B A/A A/A\n"] + base[3:]), ["summary"])
    add("binary_bytes", dataset(base[:3] + ["S99 1 \x01\x02\xff/\xfe A/A A/A\n"] + base[3:]), ["summary"])
    return cells


# ---------------------------------------------------------------------------------------------
# Running.

SANITIZER_PATTERN = re.compile(r"ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer")
NAN_PATTERN = re.compile(r"(?<![A-Za-z])-?(nan|inf)(?![A-Za-z])")


def write(path, text, binary=False):
    with open(path, "wb") as handle:
        handle.write(text.encode("utf-8", "surrogateescape") if not binary else text)


def compare_with_reference(workdir, analysis, out, both_traits):
    """Runs the reference of the cell in the cell's folder; returns MATCH, DIFFER or the reason
    the reference gave up (it stops on input it does not model)."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), REFERENCE_ANALYSES[analysis][2])
    switch = REFERENCE_ANALYSES[analysis][1]
    args = [sys.executable, script, "-f", "options.txt", "-g", "genotype.txt", "-s", SEED]
    if switch == "-p":
        args += ["-p", "phenotype.txt"]
    elif switch == "-Q":
        args += ["-Q", "qtl.txt"]
    if both_traits:
        args += ["-Q", "qtl.txt"]
    try:
        done = subprocess.run(args, cwd=workdir, capture_output=True, timeout=600)
    except subprocess.TimeoutExpired:
        return "ref-timeout"
    if done.returncode != 0:
        lines = done.stderr.decode("utf-8", "replace").strip().splitlines()
        return "ref-failed: " + (lines[-1][:80] if lines else "status %d" % done.returncode)
    return "MATCH" if done.stdout == out else "DIFFER"


def run_cell(binary, workdir, data, analysis, options, timeout, both_traits=False):
    option_text, switch = ANALYSES[analysis]
    target = data["target"] if data["target"] is not None else derive_target(data["genotype"])
    option_text = option_text.replace("{target}", target)
    write(os.path.join(workdir, "options.txt"), options + option_text)
    write(os.path.join(workdir, "genotype.txt"), data["genotype"])
    write(os.path.join(workdir, "phenotype.txt"), data["phenotype"])
    write(os.path.join(workdir, "qtl.txt"), data["qtl"])
    args = [binary, "-s", SEED, "-f", "options.txt", "-g", "genotype.txt"]
    if switch == "-p":
        args += ["-p", "phenotype.txt"]
    elif switch == "-Q":
        args += ["-Q", "qtl.txt"]
    if both_traits:
        args += ["-Q", "qtl.txt"]
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:allocator_may_return_null=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    try:
        done = subprocess.run(args, cwd=workdir, capture_output=True, timeout=timeout, env=env)
    except subprocess.TimeoutExpired as expired:
        return "HANG", (expired.stdout or b""), (expired.stderr or b""), None
    out, err, status = done.stdout, done.stderr, done.returncode
    text = out.decode("utf-8", "replace")
    if SANITIZER_PATTERN.search(err.decode("utf-8", "replace")):
        verdict = "SANITIZER"
    elif status < 0 or status not in (0, 1):
        verdict = "CRASH"
    elif status == 1:
        verdict = "refused" if "\n*** " in text else "SILENT"
    elif "\nExecution successfully ended\n" not in text:
        verdict = "UNENDED"
    elif NAN_PATTERN.search(text):
        verdict = "NAN"
    else:
        verdict = "ok"
    return verdict, out, err, status


def last_message(out):
    text = out.decode("utf-8", "replace")
    messages = [line for line in text.splitlines() if line.startswith("*** ") or line.startswith("$$$ ")]
    return messages[-1][:110] if messages else ""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", action="append", required=True)
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--only", default="")
    parser.add_argument("--keep", default="")
    parser.add_argument("--show", default="", help="print the report of this cell (data:analysis)")
    parser.add_argument("--compare", action="store_true",
                        help="run the reference analyses on the compared data sets and compare the reports")
    arguments = parser.parse_args()

    cells = matrix()
    if arguments.compare:
        cells = {name: (cells[name][0], list(REFERENCE_ANALYSES), cells[name][2]) for name in COMPARED_DATA}
    pattern = re.compile(arguments.only) if arguments.only else None
    findings = 0
    for binary in arguments.binary:
        binary = os.path.abspath(binary)
        print("== %s" % binary)
        for name, (data, analyses, options) in cells.items():
            for analysis in analyses:
                cell = "%s:%s" % (name, analysis)
                if pattern and not pattern.search(cell):
                    continue
                workdir = tempfile.mkdtemp(prefix="degenerate_")
                try:
                    verdict, out, err, status = run_cell(binary, workdir, data, analysis, options,
                                                         arguments.timeout, both_traits=(name == "both_traits"))
                    if arguments.compare and verdict != "HANG":
                        verdict += " " + compare_with_reference(workdir, analysis, out, name == "both_traits")
                    if arguments.keep:
                        target = os.path.join(arguments.keep, cell.replace(":", "__"))
                        shutil.rmtree(target, ignore_errors=True)
                        shutil.copytree(workdir, target)
                        write(os.path.join(target, "stdout"), out, binary=True)
                        write(os.path.join(target, "stderr"), err, binary=True)
                finally:
                    shutil.rmtree(workdir, ignore_errors=True)
                if verdict.split()[0] not in ("ok", "refused", "NAN") or "DIFFER" in verdict:
                    findings += 1
                print("%-44s %-9s %4s  %s" % (cell, verdict, "" if status is None else status, last_message(out)))
                if arguments.show and arguments.show == cell:
                    sys.stdout.write(out.decode("utf-8", "replace"))
                    sys.stdout.write(err.decode("utf-8", "replace"))
                sys.stdout.flush()
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
