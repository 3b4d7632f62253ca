#!/usr/bin/env python3
"""Reads the tables that -o writes beside the report of end-to-end fixtures, as a user's script
would (the csv module, tab-separated, no options), and checks every number against the number the
text report prints for it: rounded to the report's format, the table's value must give the report's
text. The report of each fixture is checked against its expected.out first, so both sides are the
fixture's hand-checked report.

usage: check_tables.py HAPLOTRAIT_BINARY TEST_DATA_FOLDER
"""
import csv
import os
import re
import shlex
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)


def read_table(path):
    """Strict read: header once, the same number of fields on every row, no quoting needed."""
    with open(path, newline="") as handle:
        text = handle.read()
    if '"' in text or "\r" in text:
        fail(f"{path}: quotes or carriage returns in a table")
    lines = text.split("\n")
    if lines[-1] != "":
        fail(f"{path}: last line has no line end")
    rows = list(csv.reader(lines[:-1], delimiter="\t", quoting=csv.QUOTE_NONE))
    header = rows[0]
    if len(set(header)) != len(header):
        fail(f"{path}: repeated column name")
    for number, row in enumerate(rows[1:], start=2):
        if len(row) != len(header):
            fail(f"{path}: line {number} has {len(row)} fields, the header {len(header)}")
        if row == header:
            fail(f"{path}: header repeated on line {number}")
    return [dict(zip(header, row)) for row in rows[1:]]


def same(value_text, report_text, pattern, where):
    if value_text == "NA":
        fail(f"{where}: NA where the report prints {report_text}")
        return
    value = float(value_text)
    if repr(float(value_text)) != repr(value) or (pattern % value).strip() != report_text.strip():
        fail(f"{where}: table {value_text} -> {pattern % value!r}, report {report_text!r}")


def run(binary, folder, prefix):
    with open(os.path.join(folder, "args")) as handle:
        args = shlex.split(handle.read())
    result = subprocess.run([binary, "-o", prefix] + args, cwd=folder, capture_output=True, text=True)
    with open(os.path.join(folder, "expected.out")) as handle:
        if result.stdout != handle.read():
            fail(f"{folder}: report with -o differs from expected.out")
    return result.stdout.split("\n")


def section(lines, heading):
    """The numbered lines (first word a number) after the first line starting with heading."""
    for start, line in enumerate(lines):
        if line.startswith(heading):
            body = []
            for line in lines[start + 1:]:
                if re.match(r"^\s+\d", line):
                    body.append(line)
                elif body:
                    break
            return body
    return []


def all_sections(lines, heading):
    found = []
    for start, line in enumerate(lines):
        if line.startswith(heading):
            body = []
            for row in lines[start + 2:]:
                if row.strip() == "" or row.startswith("  Total"):
                    break
                body.append(row)
            found.append(body)
    return found


def check_summary(lines, prefix, name):
    alleles = read_table(prefix + ".alleles.tsv")
    body = section(lines, "Alleles for each locus")
    if len(body) != len(alleles):
        fail(f"{name}: {len(body)} allele lines, {len(alleles)} rows")
    for line, row in zip(body, alleles):
        words = line.split()
        if len(words) == 9:  # a locus with one allele has a blank minor name
            words.insert(4, "")
        where = f"{name} alleles locus {row['locus']}"
        if words[0] != row["locus"] or words[1] != row["major_allele"] or words[2] != row["major_count"]:
            fail(f"{where}: {words[:3]} against {row}")
        same(row["major_frequency"], words[3], "%.4f", where)
        same(row["minor_frequency"], words[6], "%.4f", where)
        if words[8] != row["missing"] or words[9] != row["total"]:
            fail(f"{where}: missing/total {words[8:]} against {row}")
    hwe = read_table(prefix + ".hwe.tsv")
    body = section(lines, "Polymorphism parameters for each locus")
    if len(body) != len(hwe):
        fail(f"{name}: {len(body)} polymorphism lines, {len(hwe)} rows")
    for line, row in zip(body, hwe):
        words = line.split()
        where = f"{name} hwe locus {row['locus']}"
        for column, index, pattern in (("PIC", 1, "%.4f"), ("heterozygosity", 2, "%.4f"), ("variance", 3, "%.2e"),
                                       ("statistic", 4, "%.4f"), ("p_value", 5, "%.2e")):
            if row[column] == "NA":
                if words[index] not in ("-nan", "nan"):
                    fail(f"{where}: NA where the report prints {words[index]}")
            else:
                same(row[column], words[index], pattern, where + " " + column)


def check_ld(lines, prefix, name):
    ld = read_table(prefix + ".ld.tsv")
    body = section(lines, "Loci pair linkage disequilibrium measure")
    body = [line for line in body if re.match(r"^\s+\d+\s+\d+\s", line)]
    if len(body) != len(ld) or not ld:
        fail(f"{name}: {len(body)} LD lines, {len(ld)} rows")
    columns = (("D", "%.4f"), ("Dprime", "%.4f"), ("r2", "%.4f"), ("Q", "%.4f"), ("LRC", "%.2f"),
               ("distance", "%.4f"), ("entropy", "%.4f"))
    for line, row in zip(body, ld):
        words = line.split()
        where = f"{name} ld {row['locus1']}-{row['locus2']}"
        if words[:2] != [row["locus1"], row["locus2"]]:
            fail(f"{where}: loci {words[:2]}")
        for k, (column, pattern) in enumerate(columns):
            same(row[column], words[2 + k], pattern, where + " " + column)
    if not os.path.exists(prefix + ".ld.svg"):
        fail(f"{name}: no LD picture")


def check_haplotypes(lines, prefix, name, analysis, heading_index=0, with_p0=False):
    rows = [row for row in read_table(prefix + ".haplotypes.tsv") if row["analysis"] == analysis]
    tables = all_sections(lines, "Estimated haplotype frequency : Loci")
    # The frequency tables of the report in order; pick the ones with (or without) the p_0 column.
    tables = [t for t in tables if t and (len(t[0].split()) == 7) == with_p0]
    body = tables[heading_index]
    if len(body) != len(rows):
        fail(f"{name} {analysis}: {len(body)} frequency lines, {len(rows)} rows")
    columns = (("frequency", "p_0", "p_noLD", "D", "cumulative") if with_p0
               else ("frequency", "p_noLD", "D", "cumulative"))
    for line, row in zip(body, rows):
        words = line.split()
        where = f"{name} {analysis} haplotype {row['rank']}"
        if words[0] != row["rank"] or words[-1] != row["haplotype"]:
            fail(f"{where}: {words} against {row}")
        for k, column in enumerate(columns):
            same(row[column], words[1 + k], "%.4f", where + " " + column)


def check_association(lines, prefix, name, expected_rows):
    rows = read_table(prefix + ".association.tsv")
    statistics = [l.split("=")[1] for l in lines if l.startswith("Statistic for chi-square test by LRC")]
    p_values = [l.split("=")[1] for l in lines if l.strip().startswith("p_value =")]
    degrees = [l.split("=")[1] for l in lines if l.strip().startswith("degree_of_freedom =")]
    # The first test in the report may be the haplotype inference's LD test.
    offset = len(statistics) - len(rows)
    if len(rows) != expected_rows or offset < 0:
        fail(f"{name}: {len(rows)} association rows, {len(statistics)} tests in the report")
        return rows
    for k, row in enumerate(rows):
        where = f"{name} association {row['trait']} {row['mode']}"
        same(row["statistic"], statistics[offset + k], "%.4f", where + " statistic")
        same(row["p_value"], p_values[offset + k], "%.4e", where + " p_value")
        if row["df"] != degrees[offset + k].strip():
            fail(f"{where}: df {row['df']} against {degrees[offset + k]}")
    return rows


def check_readme(binary, data, work):
    name = "readme_example"
    prefix = os.path.join(work, name)
    lines = run(binary, os.path.join(data, name), prefix)
    check_summary(lines, prefix, name)
    check_haplotypes(lines, prefix, name, "inference")
    check_haplotypes(lines, prefix, name, "binary_dominant", with_p0=True)
    rows = check_association(lines, prefix, name, 1)
    if rows:
        row = rows[0]
        # Penetrances and odds ratio as the README's report prints them.
        same(row["penetrance1"], "0.7147", "%.4f", "readme penetrance for target")
        same(row["penetrance0"], "0.1717", "%.4f", "readme penetrance for the others")
        same(row["odds_ratio"], "12.0823", "%.4f", "readme odds ratio")
        if row["group"] != "CT" or row["permutation_p_value"] != "NA" or row["odds_ratio_lower"] != "NA":
            fail(f"readme association row {row}")
    for unwanted in ("ld", "diplotypes", "windows"):
        if os.path.exists(f"{prefix}.{unwanted}.tsv"):
            fail(f"{name}: a {unwanted} table from a run without that analysis")


def check_confidence(binary, data, work):
    for name, stem in (("casecontrol_confidence", "penetrance"), ("qtl_with_id_confidence", "mean")):
        prefix = os.path.join(work, name)
        lines = run(binary, os.path.join(data, name), prefix)
        rows = read_table(prefix + ".association.tsv")
        limits = [l for l in lines if "CI:" in l and "Odds" not in l]
        if not rows or not limits:
            fail(f"{name}: no rows ({len(rows)}) or no limits in the report ({len(limits)})")
            continue
        # Every printed limit pair of the first group appears among the row's limits.
        row = rows[0]
        table_limits = {(row[c + "_lower"], row[c + "_upper"]) for c in (stem + "0", stem + "1", stem + "2", "sigma")
                        if row.get(c + "_lower", "NA") != "NA"}
        for line in limits[: len(table_limits)]:
            lower, upper = re.search(r"CI:\s*(\S+)\s*-\s*(\S+)", line).groups()
            if not any(("%.4f" % float(lo)) == lower and ("%.4f" % float(up)) == upper for lo, up in table_limits):
                fail(f"{name}: limits {lower} - {upper} not in the table's {table_limits}")


def check_diplotypes(binary, data, work):
    name = "haplotype_diplotypes"
    prefix = os.path.join(work, name)
    lines = run(binary, os.path.join(data, name), prefix)
    rows = read_table(prefix + ".diplotypes.tsv")
    body = section(lines, "Estimated diplotype configuration probability without phenotype")
    if len(body) != len(rows) or not rows:
        fail(f"{name}: {len(body)} configuration lines, {len(rows)} rows")
    subject = None
    for line, row in zip(body, rows):
        words = line.split()
        if len(words) == 8:
            subject = words[1]
            words = words[3:]
        where = f"{name} diplotype {row['subject']} {row['rank']}"
        if row["subject"] != subject or words[0] != row["rank"]:
            fail(f"{where}: {line!r}")
        same(row["probability"], words[1], "%.4f", where)
        same(row["population_frequency"], words[2], "%.4f", where)
        if words[3:] != [row["haplotype1"], row["haplotype2"]]:
            fail(f"{where}: haplotypes {words[3:]}")


def check_ld_fixture(binary, data, work):
    name = "ld_known_measures"
    prefix = os.path.join(work, name)
    lines = run(binary, os.path.join(data, name), prefix)
    check_summary(lines, prefix, name)
    check_ld(lines, prefix, name)


def check_windows(binary, data, work):
    name = "window_two_modes_both_traits"
    prefix = os.path.join(work, name)
    lines = run(binary, os.path.join(data, name), prefix)
    rows = read_table(prefix + ".windows.tsv")
    body = []
    for tables in all_sections(lines, "Result of sliding window test"):
        body += tables
    if len(body) != len(rows) or not rows:
        fail(f"{name}: {len(body)} window lines, {len(rows)} rows")
    for line, row in zip(body, rows):
        words = line.split()
        where = f"{name} window {row['trait']} {row['mode']} {row['window']}"
        if words[0] != row["window"]:
            fail(f"{where}: {line!r}")
        same(row["statistic"], words[1], "%.4f", where)
        same(row["p_value"], words[2], "%.4e", where)
        first = "penetrance0" if row["trait"] == "binary" else "mean0"
        same(row[first], words[3], "%.4f" if row["trait"] == "binary" else "%.4e", where)
    # Each row names its window's loci as the report's window list does; a text layout names no
    # chromosome or position.
    listed = {}
    for line in lines:
        match = re.match(r"Window\s+(\d+) : Loci number =(.*)$", line)
        if match:
            listed[match.group(1)] = ",".join(match.group(2).split())
    for row in rows:
        where = f"{name} window {row['trait']} {row['mode']} {row['window']}"
        if row["loci"] != listed.get(row["window"]):
            fail(f"{where}: loci {row['loci']}, the report lists {listed.get(row['window'])}")
        for column in ("chrom", "start_pos", "end_pos", "first_id", "last_id"):
            if row[column] != "NA":
                fail(f"{where}: {column} {row[column]} for a text layout")
    if not os.path.exists(prefix + ".windows.svg"):
        fail(f"{name}: no window picture")


def check_sets(binary, data, work):
    name = "htsnp_test_of_sets_both_traits"
    prefix = os.path.join(work, name)
    lines = run(binary, os.path.join(data, name), prefix)
    rows = read_table(prefix + ".sets.tsv")
    body = []
    for table in all_sections(lines, "Result of association test with haplotype set"):
        body += table
    if len(body) != len(rows) or not rows:
        fail(f"{name}: {len(body)} set lines, {len(rows)} rows")
    for line, row in zip(body, rows):
        words = line.split()
        where = f"{name} set {row['trait']} {row['mode']} {row['set']}"
        if words[0] != row["set"] or words[-1] != row["group"]:
            fail(f"{where}: {line!r}")
        same(row["statistic"], words[1], "%.4f", where)
        same(row["p_value"], words[2], "%.4e", where)
        if row["trait"] == "binary":
            same(row["penetrance0"], words[3], "%.4f", where)
            same(row["penetrance1"], words[4], "%.4f", where)
            if row["mode"] != "genotype" and words[5] != "NA":
                same(row["odds_ratio"], words[5], "%.4f", where)
            elif row["mode"] != "genotype" and row["odds_ratio"] != "NA":
                fail(f"{where}: odds ratio {row['odds_ratio']} where the report has NA")
        else:
            same(row["mean0"], words[3], "%.4e", where)
    htsnp = read_table(prefix + ".htsnp.tsv")
    body = section(lines, "Haplotype represented by htSNP")
    if len(body) != len(htsnp) or not htsnp:
        fail(f"{name}: {len(body)} htSNP lines, {len(htsnp)} rows")
    for line, row in zip(body, htsnp):
        words = line.split()
        same(row["frequency"], words[1], "%.4f", f"{name} htsnp {row['rank']}")
        if words[3] != row["haplotype"] or words[5] != row["htsnp_haplotype"]:
            fail(f"{name} htsnp {row['rank']}: {line!r}")


def check_bootstrap(binary, data, work):
    name = "bootstrap_casecontrol"
    prefix = os.path.join(work, name)
    lines = run(binary, os.path.join(data, name), prefix)
    rows = [r for r in read_table(prefix + ".bootstrap.tsv") if r["quantity"] not in ("statistic", "p_value")]
    body = []
    for start, line in enumerate(lines):
        if line.startswith("Estimated penetrance by non-parametric bootstrap"):
            for row in lines[start + 2:]:
                if row.strip() == "":
                    break
                body.append(row)
    if len(body) != len(rows) or not rows:
        fail(f"{name}: {len(body)} bootstrap lines, {len(rows)} rows")
    for line, row in zip(body, rows):
        numbers = line.split()[-3:]
        where = f"{name} bootstrap {row['quantity']}"
        if not line.strip().startswith(row["quantity"]):
            fail(f"{where}: {line!r}")
        for column, text in zip(("estimate", "average", "SE"), numbers):
            same(row[column], text, "%.4f", where + " " + column)


def check_outliers(binary, data, work):
    name = "qtl_outlier_diplotype"
    prefix = os.path.join(work, name)
    lines = run(binary, os.path.join(data, name), prefix)
    rows = read_table(prefix + ".outliers.tsv")
    listed = [re.match(r"\s+Subject '(.*)', log10 likelihood = (\S+)", l) for l in lines]
    listed = [m for m in listed if m]
    if len(listed) != len(rows) or not rows:
        fail(f"{name}: {len(listed)} outlying subjects, {len(rows)} rows")
    for match, row in zip(listed, rows):
        if match.group(1) != row["subject"]:
            fail(f"{name} outlier: {match.group(0)!r} against {row}")
        same(row["log10_likelihood"], match.group(2), "%.5e", f"{name} outlier {row['subject']}")


def check_regression(binary, data, work):
    """The coefficient tables, likelihood ratio tests and frequency tables of the regression."""
    for name, analysis in (("regression_1000g_binary_covariates", "regression_binary_additive"),
                           ("regression_1000g_dominant_covariates", "regression_binary_dominant")):
        prefix = os.path.join(work, name)
        lines = run(binary, os.path.join(data, name), prefix)
        start = lines.index("=== Haplotype regression ===")
        lines = lines[start:]
        rows = read_table(prefix + ".regression.tsv")
        header = next(k for k, line in enumerate(lines) if line.strip().startswith("term ") and "coefficient" in line)
        body = []
        for line in lines[header + 1:]:
            if not line.strip():
                break
            body.append(line)
        if len(body) != len(rows) or not rows:
            fail(f"{name}: {len(body)} coefficient lines, {len(rows)} rows")
        for line, row in zip(body, rows):
            words = line.split()
            where = f"{name} regression {row['term']}"
            if " ".join(words[:-4]) != row["term"] or row["trait"] != "binary" or row["loci"] != "1,2,3,4,5,6,7,8":
                fail(f"{where}: {line!r} against {row}")
            for column, text, pattern in zip(("beta", "se", "statistic", "p_value"), words[-4:],
                                             ("%.6g", "%.6g", "%.4f", "%.4e")):
                same(row[column], text, pattern, where + " " + column)
            expected_mode = analysis.split("_")[-1]
            if row["mode"] != expected_mode or (row["group"] != "NA") != (expected_mode != "additive"):
                fail(f"{where}: mode {row['mode']}, group {row['group']}")
        tests = [r for r in read_table(prefix + ".association.tsv") if r["mode"] == "regression"]
        statistic = [l.split("=")[1] for l in lines if l.startswith("Statistic for chi-square test =")]
        p_value = [l.split("=")[1] for l in lines if l.strip().startswith("p_value =")]
        degrees = [l.split("=")[1].strip() for l in lines if l.strip().startswith("degree_of_freedom =")]
        if len(tests) != 1 or len(statistic) != 1:
            fail(f"{name}: {len(tests)} regression rows in the association table")
        else:
            same(tests[0]["statistic"], statistic[0], "%.4f", f"{name} regression test statistic")
            same(tests[0]["p_value"], p_value[0], "%.4e", f"{name} regression test p_value")
            if tests[0]["df"] != degrees[0]:
                fail(f"{name}: regression test df {tests[0]['df']} against {degrees[0]}")
        frequencies = [row for row in read_table(prefix + ".haplotypes.tsv") if row["analysis"] == analysis]
        body = section(lines, "Haplotype frequencies of the fit")
        if len(body) != len(frequencies) or not frequencies:
            fail(f"{name}: {len(body)} frequency lines, {len(frequencies)} rows")
        for line, row in zip(body, frequencies):
            words = line.split()
            where = f"{name} {analysis} haplotype {row['rank']}"
            if words[0] != row["rank"] or words[-1] != row["haplotype"]:
                fail(f"{where}: {line!r}")
            for column, text in zip(("frequency", "p_0"), words[1:3]):
                same(row[column], text, "%.4f", where + " " + column)


def main():
    binary, data = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        for check in (check_readme, check_ld_fixture, check_diplotypes, check_windows, check_confidence,
                      check_sets, check_bootstrap, check_outliers, check_regression):
            check(binary, data, work)
        leftovers = [f for f in os.listdir(work) if "partial" in f]
        if leftovers:
            fail(f"temporary files left: {leftovers}")
    for message in failures:
        print(message)
    print(f"{len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
