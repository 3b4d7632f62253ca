#!/usr/bin/env python3
"""Checks the expected reports of the haplotype regression cases against independent results.

usage: check_regression_reports.py TEST_DATA_FOLDER [--prefix]

A folder holding a file `same_report_as` has the genotypes of the case it names written as a
VCF: its report must be that case's, with the table of the sites added.

Every folder of TEST_DATA_FOLDER holding a file `reference` is a regression case whose
expected.out was written by the program; the file names the R reference of
tests/data/regression/ (haplo.glm, see make_regression_fixtures.R). For the regression section of
the report the script checks:

  - the counts: subjects used (a trait value and complete covariates), distinct genotypes and
    possible haplotypes, recomputed from the input files;
  - the covariate columns, as R expands the file (numbers, or one indicator per level but the first);
  - every coefficient and standard error against R to 1e-3 relative; the Wald statistic against
    R's beta / se; the p-value against the normal (logistic link) or Student's t (identity link,
    n - coefficients df) distribution of the printed statistic, computed here;
  - both log-likelihoods and the likelihood ratio statistic against R, its df, and its p-value
    against the chi-square distribution computed here;
  - the haplotype frequencies of the fit against R, the frequencies without the trait against a
    frequency-only EM written here, and the reference haplotype.

With --prefix it also compares the report before the regression section (option echo, genotype
summary, association analyses) with the report of em_reference.py or association_reference.py
for the same options without the regression lines (slow: the association reference is plain
Python). Exits 1 and lists the differences when anything disagrees.
"""

import math
import os
import shlex
import subprocess
import sys
from itertools import product

failures = []


def fail(case, message):
    failures.append(f"{case}: {message}")


# --- distributions ---------------------------------------------------------------------------

def log_gamma(x):
    return math.lgamma(x)


def upper_gamma_regularized(a, x):
    """Q(a, x) by its series (x < a + 1) or continued fraction."""
    if x <= 0:
        return 1.0
    if x < a + 1:
        term = total = 1.0 / a
        n = a
        for _ in range(10000):
            n += 1
            term *= x / n
            total += term
            if abs(term) < abs(total) * 1e-16:
                break
        return 1.0 - total * math.exp(-x + a * math.log(x) - log_gamma(a))
    tiny = 1e-300
    b = x + 1 - a
    c = 1 / tiny
    d = 1 / b
    h = d
    for i in range(1, 10000):
        an = -i * (i - a)
        b += 2
        d = an * d + b
        d = tiny if abs(d) < tiny else d
        c = b + an / c
        c = tiny if abs(c) < tiny else c
        d = 1 / d
        delta = d * c
        h *= delta
        if abs(delta - 1) < 1e-16:
            break
    return math.exp(-x + a * math.log(x) - log_gamma(a)) * h


def beta_regularized(a, b, x):
    """I_x(a, b) by the continued fraction (Lentz)."""
    if x <= 0:
        return 0.0
    if x >= 1:
        return 1.0
    front = math.exp(log_gamma(a + b) - log_gamma(a) - log_gamma(b) + a * math.log(x) + b * math.log(1 - x))
    if x > (a + 1) / (a + b + 2):
        return 1.0 - beta_regularized(b, a, 1 - x)
    tiny = 1e-300
    c, d = 1.0, 1.0 - (a + b) * x / (a + 1)
    d = 1 / (tiny if abs(d) < tiny else d)
    h = d
    for m in range(1, 10000):
        for numerator in (m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m)),
                          -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1))):
            d = 1 + numerator * d
            d = 1 / (tiny if abs(d) < tiny else d)
            c = 1 + numerator / c
            c = tiny if abs(c) < tiny else c
            h *= d * c
        if abs(d * c - 1) < 1e-16:
            break
    return front * h / a


def two_sided_normal(z):
    return math.erfc(abs(z) / math.sqrt(2))


def two_sided_t(t, df):
    return beta_regularized(df / 2, 0.5, df / (df + t * t))


def chi_square_upper(x, df):
    return upper_gamma_regularized(df / 2, x / 2)


def close(actual, expected, relative, absolute=0.0):
    return abs(actual - expected) <= max(relative * abs(expected), absolute)


# --- inputs ----------------------------------------------------------------------------------

def read_reference(path):
    ref = {"term": {}, "frequency": {}, "frequency_se": {}}
    for line in open(path):
        words = line.split()
        if not words:
            continue
        key = words[0]
        if key == "term":
            se = words[-1]
            ref["term"][" ".join(words[1:-2])] = (float(words[-2]), None if se == "NA" else float(se))
        elif key in ("frequency", "frequency_se"):
            ref[key][words[1]] = float(words[2])
        elif key == "lrt":
            ref["lrt"] = (float(words[1]), int(words[2]))
        elif key in ("loglik", "loglik_null"):
            ref[key] = float(words[1])
        else:
            ref[key] = words[1] if len(words) > 1 else ""
    return ref


def is_missing_code(word):
    return word in ("NA", ".", "")


def is_number(word):
    try:
        value = float(word)
    except ValueError:
        return False
    return math.isfinite(value) and not word.lower().startswith(("0x", "+0x", "-0x")) and \
        word.strip().lower() not in ("inf", "nan")


def read_covariates(path):
    """R's expansion: columns of numbers stay; any other column is a factor with levels sorted,
    treatment contrasts. Returns (column names, {subject: complete row or None})."""
    lines = [line.split("#")[0].split() for line in open(path)]
    lines = [words for words in lines if words]
    header = lines[0][1:]
    values = {words[0]: words[1:] for words in lines[1:]}
    columns = []
    complete = {name: len(row) >= len(header) and not any(is_missing_code(v) for v in row[:len(header)])
                for name, row in values.items()}
    for c, name in enumerate(header):
        present = [row[c] for row in values.values() if c < len(row) and not is_missing_code(row[c])]
        if all(is_number(v) for v in present):
            columns.append(name)
        else:
            levels = sorted(set(present))
            columns += [name + "=" + level for level in levels[1:]]
    return columns, complete


def read_case(folder):
    args = shlex.split(open(os.path.join(folder, "args")).read())
    files = {args[i]: args[i + 1] for i in range(0, len(args) - 1) if args[i].startswith("-")}
    subjects = []
    for line in open(os.path.join(folder, files["-g"])):
        words = line.split("#")[0].split()
        if words:
            subjects.append((words[0], words[1], [w.split("/") if "/" in w else [w, w] for w in words[2:]]))
    return args, files, subjects


def locus_alleles(subjects):
    count = len(subjects[0][2])
    names = [[] for _ in range(count)]
    for _, _, genotypes in subjects:
        for k, pair in enumerate(genotypes):
            for allele in pair:
                if allele not in ("*", "") and allele not in names[k]:
                    names[k].append(allele)
    return names


def compatible_pairs(genotype, names):
    """Unordered haplotype pairs (as tuples of allele names) for one subject's genotypes."""
    choices = []
    for k, (a, b) in enumerate(genotype):
        options = []
        for x in ([a] if a != "*" else names[k]):
            for y in ([b] if b != "*" else names[k]):
                options.append((x, y))
        choices.append(options)
    pairs = set()
    for completion in product(*choices):
        heterozygous = [k for k, (x, y) in enumerate(completion) if x != y]
        for flips in product((0, 1), repeat=len(heterozygous)):
            first, second = [], []
            flip = dict(zip(heterozygous, flips))
            for k, (x, y) in enumerate(completion):
                if flip.get(k, 0):
                    x, y = y, x
                first.append(x)
                second.append(y)
            pair = tuple(sorted(("".join(first), "".join(second))))
            pairs.add(pair)
    return sorted(pairs)


def frequency_em(pair_lists):
    haplotypes = sorted({h for pairs in pair_lists for pair in pairs for h in pair})
    p = {h: 1.0 / len(haplotypes) for h in haplotypes}
    previous = None
    for _ in range(100000):
        count = {h: 0.0 for h in haplotypes}
        loglik = 0.0
        for pairs in pair_lists:
            weights = [p[a] * p[b] * (1 if a == b else 2) for a, b in pairs]
            total = sum(weights)
            loglik += math.log(total)
            for (a, b), w in zip(pairs, weights):
                count[a] += w / total
                count[b] += w / total
        p = {h: count[h] / (2 * len(pair_lists)) for h in haplotypes}
        if previous is not None and abs(loglik - previous) < 1e-13 * abs(loglik):
            break
        previous = loglik
    return p


# --- the report ------------------------------------------------------------------------------

def parse_section(text):
    start = text.index("\n=== Haplotype regression ===\n")
    lines = text[start:].split("\n")
    section = {"fits": []}
    fit = None
    table = None
    for line in lines:
        stripped = line.strip()
        if line.startswith("===== "):
            fit = {"heading": line, "terms": [], "frequencies": []}
            section["fits"].append(fit)
            table = None
            continue
        if "=" in line and table is None:
            key, _, value = line.partition("=")
            (fit if fit is not None else section)[key.strip()] = value.strip()
        if stripped.startswith("term ") and "coefficient" in stripped:
            table = "terms"
            continue
        if stripped.startswith("No ") and "haplotype" in stripped:
            table = "frequencies"
            continue
        if not stripped:
            table = None
            continue
        if table == "terms":
            words = stripped.split()
            fit["terms"].append((" ".join(words[:-4]), [float(w) for w in words[-4:]]))
        elif table == "frequencies" and not stripped.startswith("Other"):
            words = stripped.split()
            fit["frequencies"].append((words[-1], float(words[1]), float(words[2]), words[3]))
    return section


def check_case(data_folder, case):
    folder = os.path.join(data_folder, case)
    ref_name = open(os.path.join(folder, "reference")).read().strip()
    ref = read_reference(os.path.join(data_folder, "regression", ref_name + ".expected.txt"))
    report = open(os.path.join(folder, "expected.out")).read()
    section = parse_section(report)
    args, files, subjects = read_case(folder)
    if len(section["fits"]) != 1:
        fail(case, f"{len(section['fits'])} fits in the report, expected 1")
        return
    fit = section["fits"][0]
    if not fit["terms"] or not fit["frequencies"]:
        fail(case, "no coefficient table or no frequency table in the report")
        return
    identity = ref["link"] == "identity"

    # The trait and the covariates of each subject.
    if "-Q" in files:
        values = [line.split()[0] if line.split() else "" for line in open(os.path.join(folder, files["-Q"]))]
        trait = [float(v) if is_number(v) else None for v in values]
        codes = [1 if t is not None else -1 for t in trait]
    else:
        source = [line.split()[0] for line in open(os.path.join(folder, files["-p"]))] if "-p" in files \
            else [s[1] for s in subjects]
        codes = [int(v) if v in ("0", "1") else -1 for v in source]
        trait = [c if c >= 0 else None for c in codes]
    columns, complete = (read_covariates(os.path.join(folder, files["-c"])) if "-c" in files else ([], None))
    used = [i for i, s in enumerate(subjects)
            if trait[i] is not None and (complete is None or complete.get(s[0], False))]

    names = locus_alleles(subjects)
    pair_lists = [compatible_pairs(s[2], names) for s in subjects]
    distinct = {(tuple(tuple(sorted(g)) for g in s[2]), codes[i]) for i, s in enumerate(subjects)}
    possible = {h for pairs in pair_lists for pair in pairs for h in pair}
    expected_counts = {
        "Number of effective subjects to be used": len(subjects),
        "Number of genotype for EM calculation": len(distinct),
        "Number of possible haplotypes in the problem": len(possible),
    }
    for key, value in expected_counts.items():
        if int(section.get(key, "-1")) != value:
            fail(case, f"{key} = {section.get(key)}, expected {value}")
    if complete is not None:
        if int(section.get("Covariate columns", "-1")) != len(columns):
            fail(case, f"covariate columns {section.get('Covariate columns')}, expected {len(columns)}")
        if ("  Names : " + " ".join(columns) + "\n") not in report:
            fail(case, f"covariate names, expected {columns}")
    if int(fit.get("Number of subjects used", "-1")) != len(used):
        fail(case, f"subjects used {fit.get('Number of subjects used')}, expected {len(used)}")
    if int(fit.get("Number of subjects left out", "-1")) != len(subjects) - len(used):
        fail(case, "subjects left out")

    # Coefficients.
    reference_terms = {("intercept" if name == "(Intercept)" else name): value for name, value in ref["term"].items()}
    printed = dict(fit["terms"])
    if set(printed) != set(reference_terms):
        fail(case, f"terms {sorted(printed)} against R's {sorted(reference_terms)}")
    df_residual = len(used) - len(reference_terms)
    for name, (beta, se, statistic, p_value) in printed.items():
        if name not in reference_terms:
            continue
        r_beta, r_se = reference_terms[name]
        if not close(beta, r_beta, 1e-3):
            fail(case, f"{name}: coefficient {beta} against R's {r_beta}")
        if r_se is not None and not close(se, r_se, 1e-3):
            fail(case, f"{name}: SE {se} against R's {r_se}")
        if r_se is not None and not close(statistic, r_beta / r_se, 2e-3, 1e-4):
            fail(case, f"{name}: statistic {statistic} against R's beta / se {r_beta / r_se}")
        p = two_sided_t(statistic, df_residual) if identity else two_sided_normal(statistic)
        if not close(p_value, p, 2e-3, 1e-300):
            fail(case, f"{name}: p-value {p_value} against {p} from the printed statistic")
    if identity and f"Student's t on {df_residual} df" not in report:
        fail(case, f"residual df, expected {df_residual}")

    # Likelihoods and the test.
    for key, name in (("Log likelihood of the fit (natural log)", "loglik"),
                      ("Log likelihood without haplotype terms", "loglik_null")):
        if not close(float(fit[key]), ref[name], 0, 1.5e-3):
            fail(case, f"{key} {fit[key]} against R's {ref[name]}")
    lrt, df = ref["lrt"]
    statistic = float(fit["Statistic for chi-square test"])
    if not close(statistic, lrt, 0, 1e-3):
        fail(case, f"LRT {statistic} against R's {lrt}")
    if int(fit["degree_of_freedom"]) != df:
        fail(case, f"LRT df {fit['degree_of_freedom']} against R's {df}")
    if not close(float(fit["p_value"]), chi_square_upper(statistic, df), 1e-3):
        fail(case, f"LRT p-value {fit['p_value']} against {chi_square_upper(statistic, df)}")

    # Frequencies.
    null = frequency_em([pair_lists[i] for i in used])
    reference_haplotype = max(null, key=lambda h: null[h])
    printed_haplotypes = set()
    for haplotype, p, p_0, role in fit["frequencies"]:
        printed_haplotypes.add(haplotype)
        if not close(p, ref["frequency"].get(haplotype, -1), 0, 1.2e-4):
            fail(case, f"frequency of {haplotype} {p} against R's {ref['frequency'].get(haplotype)}")
        if not close(p_0, null.get(haplotype, -1), 0, 6e-5):
            fail(case, f"frequency without the trait of {haplotype} {p_0} against {null.get(haplotype)}")
        if ref["coding"] == "additive" and (role == "reference") != (haplotype == reference_haplotype):
            fail(case, f"role of {haplotype}: {role}; the most frequent is {reference_haplotype}")
    for haplotype, p in ref["frequency"].items():
        if p >= 1e-4 and haplotype not in printed_haplotypes:
            fail(case, f"haplotype {haplotype} (R: {p}) is not in the frequency table")


def check_prefix(data_folder, case):
    """The report before the regression section against the reference scripts."""
    folder = os.path.join(data_folder, case)
    report = open(os.path.join(folder, "expected.out")).read()
    prefix = report[:report.index("\n=== Haplotype regression ===\n")]
    args, files, _ = read_case(folder)
    options = open(os.path.join(folder, files["-f"])).read().split("\n")
    kept = [line for line in options if not line.startswith("regression")]
    removed = [line for line in options if line.startswith("regression")]
    tools = os.path.dirname(os.path.abspath(__file__))
    option_path = os.path.join(folder, "options.reference.tmp")
    with open(option_path, "w") as handle:
        handle.write("\n".join(kept))
    try:
        target = any(line.startswith("target") for line in kept)
        command = [sys.executable, os.path.join(tools, "association_reference.py" if target else "em_reference.py"),
                   "-f", option_path, "-g", os.path.join(folder, files["-g"])]
        if target:
            for switch in ("-p", "-Q"):
                if switch in files:
                    command += [switch, os.path.join(folder, files[switch])]
        result = subprocess.run(command, capture_output=True, text=True)
    finally:
        os.remove(option_path)
    if result.returncode != 0:
        fail(case, "reference script failed: " + result.stderr.strip())
        return
    expected = result.stdout
    ending = "\nExecution successfully ended\n"
    if expected.endswith(ending):
        expected = expected[:-len(ending)]
    echo_lines = prefix.split("\n")
    for line in removed:
        if line:
            echo_lines.remove(line)
    if "\n".join(echo_lines) != expected:
        fail(case, "the report before the regression section differs from the reference script's")


def check_same_report(data_folder, case):
    """A case whose genotypes are another case's written as a VCF (text_to_vcf.py) must print that
    case's report, with the table of the sites added after the genotype summary."""
    folder = os.path.join(data_folder, case)
    other = open(os.path.join(folder, "same_report_as")).read().strip()
    report = open(os.path.join(folder, "expected.out")).read()
    expected = open(os.path.join(data_folder, other, "expected.out")).read()
    start = report.find("Loci of the genotype file\n")
    end = report.find("\n\n", start) + 2
    if start < 0:
        fail(case, "no table of the sites")
        return
    rows = report[start:end].strip().split("\n")[2:]
    for k, row in enumerate(rows, start=1):
        words = row.split()
        if words[:4] != [str(k), "1", str(1000 * k), "rs" + str(k)]:
            fail(case, f"site line {row!r}")
    if report[:start] + report[end:] != expected:
        fail(case, f"the report differs from that of {other} beyond the table of the sites")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    data_folder = sys.argv[1]
    with_prefix = "--prefix" in sys.argv[2:]
    cases = sorted(name for name in os.listdir(data_folder)
                   if os.path.isfile(os.path.join(data_folder, name, "reference")))
    for case in cases:
        check_case(data_folder, case)
        if with_prefix:
            check_prefix(data_folder, case)
    same = sorted(name for name in os.listdir(data_folder)
                  if os.path.isfile(os.path.join(data_folder, name, "same_report_as")))
    for case in same:
        check_same_report(data_folder, case)
    for message in failures:
        print(message)
    print(f"{len(cases) + len(same)} regression cases checked, {len(failures)} differences")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
