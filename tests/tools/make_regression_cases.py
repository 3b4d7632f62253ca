#!/usr/bin/env python3
"""Writes the inputs of the end-to-end cases of the haplotype regression from the R reference
data sets in tests/data/regression/ (made by make_regression_fixtures.R):

    python3 tests/tools/make_regression_cases.py

For each case a folder tests/data/<case>/ gets genotype.txt (original layout, the allele names
of the "# alleles" line), the trait file the case reads (phenotype.txt or qtl.txt, no_ID, one
line per subject), covariates.txt (a copy of the reference's covariate file), options.txt and
args. The expected reports are then the program's, accepted only once
tests/tools/check_regression_reports.py has compared every number of their regression sections
with the R references (and the rest of each report with the independent reference scripts).
regression_1000g_binary_covariates_vcf holds the genotypes of regression_1000g_binary_covariates
as a VCF (text_to_vcf.py): its report must be that case's, with the table of the sites added.
"""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
SOURCE = os.path.join(DATA, "regression")

# case folder: (reference name, options, trait file kind, where the binary trait goes, covariates)
#   trait "genotype": the binary trait in the genotype file's phenotype column
#   trait "phenotype": a -p file (the genotype file's column is left unknown, "x")
#   trait "qtl": a -Q file
CASES = {
    "regression_additive_binary": ("sim_binary", ["regression"], "genotype", False),
    "regression_additive_quantitative_covariates": (
        "sim_quantitative_cov", ["# haplotypes above 2% get a term", "regression = additive 0.02"], "qtl", True),
    "regression_1000g_binary_covariates": ("g1k_binary_cov", ["regression"], "phenotype", True),
    "regression_1000g_quantitative": ("g1k_quantitative", ["regression"], "qtl", False),
    "regression_1000g_dominant_covariates": (
        "g1k_dominant_cov", ["target_haplotype=C-C-C-C-A-G-G-A", "regression"], "genotype", True),
    "regression_1000g_recessive_quantitative": (
        "g1k_recessive_quantitative_cov",
        ["target_haplotype=C-C-C-C-A-G-G-A", "mode_of_inheritance=recessive", "regression"], "qtl", True),
}


def read_data(name):
    with open(os.path.join(SOURCE, name + ".data.txt")) as handle:
        lines = handle.read().split("\n")
    alleles = [pair.split("/") for pair in lines[0].split()[2:]]
    subjects = []
    for line in lines[1:]:
        if not line.strip():
            continue
        words = line.split()
        genotypes = []
        for k, code in enumerate(words[2:]):
            if code == "*/*":
                genotypes.append("*/*")
            else:
                a, b = code.split("/")
                genotypes.append(alleles[k][int(a)] + "/" + alleles[k][int(b)])
        subjects.append((words[0], words[1], genotypes))
    return subjects


def write_case(case, name, options, trait, covariates):
    folder = os.path.join(DATA, case)
    os.makedirs(folder, exist_ok=True)
    subjects = read_data(name)
    with open(os.path.join(folder, "genotype.txt"), "w") as handle:
        for subject, value, genotypes in subjects:
            status = value if trait == "genotype" else "x"
            handle.write(" ".join([subject, status] + genotypes) + "\n")
    args = ["-f", "options.txt", "-g", "genotype.txt"]
    if trait in ("phenotype", "qtl"):
        file_name = trait + ".txt"
        with open(os.path.join(folder, file_name), "w") as handle:
            for _, value, _ in subjects:
                handle.write(value + "\n")
        args += ["-p" if trait == "phenotype" else "-Q", file_name]
    if covariates:
        shutil.copyfile(os.path.join(SOURCE, name + ".cov.txt"), os.path.join(folder, "covariates.txt"))
        args += ["-c", "covariates.txt"]
    with open(os.path.join(folder, "options.txt"), "w") as handle:
        handle.write("\n".join(options) + "\n")
    with open(os.path.join(folder, "args"), "w") as handle:
        handle.write(" ".join(args) + "\n")
    with open(os.path.join(folder, "reference"), "w") as handle:
        handle.write(name + "\n")


def write_vcf_case(case, text_case):
    """The genotypes of text_case as a VCF (text_to_vcf.py), with its other inputs."""
    folder = os.path.join(DATA, case)
    source = os.path.join(DATA, text_case)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "genotype.vcf"), "w") as handle:
        subprocess.run([sys.executable, os.path.join(HERE, "text_to_vcf.py"), os.path.join(source, "genotype.txt")],
                       stdout=handle, check=True)
    for name in ("phenotype.txt", "covariates.txt", "options.txt"):
        shutil.copyfile(os.path.join(source, name), os.path.join(folder, name))
    with open(os.path.join(folder, "args"), "w") as handle:
        handle.write("-f options.txt -g genotype.vcf -p phenotype.txt -c covariates.txt\n")
    with open(os.path.join(folder, "same_report_as"), "w") as handle:
        handle.write(text_case + "\n")


def main():
    for case, (name, options, trait, covariates) in CASES.items():
        write_case(case, name, options, trait, covariates)
    write_vcf_case("regression_1000g_binary_covariates_vcf", "regression_1000g_binary_covariates")


if __name__ == "__main__":
    main()
