#!/usr/bin/env python3
"""End-to-end test of the genome scan (workflow/Snakefile) run locally with snakemake.

The test simulates genotypes on four chromosomes (fixed seed) and writes them as a PLINK fileset
and as a bgzipped, indexed VCF. The reference is one run of the program over the whole input:
the merged table of the scan must equal that run's window table row for row, all columns, less
the windows that slide across the border of two chromosomes (which a scan does not test).
The simulation knows which sites are polymorphic, so the row count and the first window number
of each chromosome are checked against it as well.

  - PLINK input, both traits, two modes, chunks of 2 windows; chromosome 4 is listed in the
    config but holds no site (an empty table, not an error); chromosome 2 has two SNPs at one
    position, one of them the first SNP of a chunk; chromosome 3 has too few SNPs for a window.
  - The indexed VCF, chromosomes found from the index, chunks of 1 window, binary trait.
  - A rerun after one chunk table and the merged table are removed recomputes only those.
  - A failing chunk fails the workflow with its message and leaves no merged table.
  - Settings a scan cannot honour (random restarts, reject_missing without a criterion) are
    refused before any job runs; threads and covariates reach only a program that takes them.
  - The bundled settings dry-run through the Slurm profile (`snakemake -n --profile
    profiles/slurm`), as a cluster user starts it.

usage: check_scan.py HAPLOTRAIT_BINARY WORKFLOW_FOLDER
Exits 77 (skipped) when snakemake is not installed.
"""
import csv
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


# chromosome -> list of (position, id); the SNPs of each site are drawn below.
LAYOUT = {
    "1": [(1000 * (k + 1), f"c1s{k + 1}") for k in range(9)],
    # 2: a monomorphic site (m2) and two SNPs at 5000 (d2a, d2b)
    "2": [(1000, "c2s1"), (2000, "m2"), (3000, "c2s3"), (5000, "d2a"), (5000, "d2b"),
          (6000, "c2s6"), (7000, "c2s7"), (8000, "c2s8")],
    "3": [(500, "c3s1"), (900, "c3s2")],
}
MONOMORPHIC = {"m2"}
SUBJECTS = 90
WINDOW = 3


def simulate(seed=20261217):
    rng = random.Random(seed)
    sites = []  # (chrom, pos, id, genotypes as allele-1 counts or None)
    for chrom, layout in LAYOUT.items():
        # haplotypes of a few founders make LD within a chromosome
        founders = [[rng.random() < 0.4 for _ in layout] for _ in range(4)]
        chromosomes = []
        for _ in range(2 * SUBJECTS):
            base = list(rng.choice(founders))
            chromosomes.append([(not a) if rng.random() < 0.08 else a for a in base])
        for k, (pos, name) in enumerate(layout):
            calls = []
            for s in range(SUBJECTS):
                if name in MONOMORPHIC:
                    calls.append(0)
                elif rng.random() < 0.02:
                    calls.append(None)
                else:
                    calls.append(int(chromosomes[2 * s][k]) + int(chromosomes[2 * s + 1][k]))
            sites.append((chrom, pos, name, calls))
    status = [rng.choice("01") for _ in range(SUBJECTS)]
    return sites, status


def write_plink(prefix, sites):
    bed = bytearray([0x6C, 0x1B, 0x01])
    with open(prefix + ".bim", "w") as bim:
        for chrom, pos, name, calls in sites:
            bim.write(f"{chrom}\t{name}\t0\t{pos}\tG\tA\n")  # allele 1 G (counted), allele 2 A
            codes = [0b01 if c is None else {2: 0b00, 1: 0b10, 0: 0b11}[c] for c in calls]
            for start in range(0, len(codes), 4):
                byte = 0
                for shift, code in enumerate(codes[start:start + 4]):
                    byte |= code << (2 * shift)
                bed.append(byte)
    with open(prefix + ".bed", "wb") as handle:
        handle.write(bytes(bed))
    with open(prefix + ".fam", "w") as fam:
        for s in range(SUBJECTS):
            fam.write(f"P{s + 1}\tP{s + 1}\t0\t0\t0\t-9\n")


def write_vcf(path, sites):
    lines = ["##fileformat=VCFv4.2"] + [f"##contig=<ID={c}>" for c in LAYOUT] + [
        '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">',
        "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t" +
        "\t".join(f"P{s + 1}" for s in range(SUBJECTS))]
    for chrom, pos, name, calls in sites:
        text = ["./." if c is None else ("0/0", "0/1", "1/1")[c] for c in calls]
        lines.append("\t".join([chrom, str(pos), name, "A", "G", ".", "PASS", ".", "GT"] + text))
    with open(path, "w") as handle:
        handle.write("\n".join(lines) + "\n")
    subprocess.run(["bgzip", "-f", path], check=True)
    subprocess.run(["tabix", "-p", "vcf", path + ".gz"], check=True)
    return path + ".gz"


def read_table(path):
    with open(path, newline="") as handle:
        return list(csv.reader(handle, delimiter="\t", quoting=csv.QUOTE_NONE))


def whole_run(binary, work, genotypes, options, traits, name):
    path = os.path.join(work, name + ".options.txt")
    with open(path, "w") as handle:
        handle.write("".join(line + "\n" for line in options))
    prefix = os.path.join(work, name)
    result = subprocess.run([binary, "-s", "1", "-f", path, "-g", genotypes] + traits + ["-o", prefix],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"whole run {name} failed: {result.stdout[-2000:]}{result.stderr}")
    return read_table(prefix + ".windows.tsv")


def write_config(path, settings):
    with open(path, "w") as handle:
        for key, value in settings.items():
            if isinstance(value, list):
                value = "[" + ", ".join(f'"{v}"' for v in value) + "]"
            elif value is None:
                value = "null"
            elif isinstance(value, str):
                value = f'"{value}"'
            handle.write(f"{key}: {value}\n")


def snakemake(workflow, work, config, *extra):
    print(f"[{time.strftime('%H:%M:%S')}] snakemake {config} {' '.join(extra)}", flush=True)
    return subprocess.run(["snakemake", "--snakefile", os.path.join(workflow, "Snakefile"),
                           "--directory", work, "--configfile", config, "--cores", "2", "-q",
                           *extra], capture_output=True, text=True)


def compare(name, merged, whole, polymorphic_counts):
    """merged must be whole less the windows across two chromosomes."""
    header = whole[0]
    if merged[0] != header:
        fail(f"{name}: merged columns {merged[0]} against {header}")
        return
    chrom = header.index("chrom")
    expected = [whole[0]] + [row for row in whole[1:] if "," not in row[chrom]]
    if len(expected) == len(whole):
        fail(f"{name}: the whole run has no window across chromosomes; the test input is wrong")
    if merged != expected:
        fail(f"{name}: merged table differs from the whole run")
        for a, b in zip(merged, expected):
            if a != b:
                print("  merged:", a, "\n  whole: ", b)
                break
        print(f"  {len(merged) - 1} merged rows, {len(expected) - 1} expected")
    # Independent of the program: windows per chromosome and the number of each one's first.
    series = {tuple(row[:2]) for row in merged[1:]}
    window = header.index("window")
    offset = 0
    for chrom_name, count in polymorphic_counts.items():
        starts = max(count - WINDOW + 1, 0)
        for key in series:
            numbers = [int(r[window]) for r in merged[1:] if tuple(r[:2]) == key and r[chrom] == chrom_name]
            if numbers != list(range(offset + 1, offset + 1 + starts)):
                fail(f"{name}: {key} chromosome {chrom_name} windows {numbers}, expected "
                     f"{offset + 1}..{offset + starts}")
        offset += count


def main():
    binary, workflow = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if shutil.which("snakemake") is None:
        print("SKIPPED: snakemake is not installed (`make deps` installs it)")
        return 77
    sites, status = simulate()
    polymorphic = {c: sum(1 for s in sites if s[0] == c and s[2] not in MONOMORPHIC) for c in LAYOUT}
    with tempfile.TemporaryDirectory() as work:
        plink = os.path.join(work, "cohort")
        write_plink(plink, sites)
        status_file = os.path.join(work, "status.txt")
        trait_file = os.path.join(work, "trait.txt")  # names a second file: refused below
        with open(status_file, "w") as handle:
            handle.write("\n".join(status) + "\n")
        base = {"haplotrait": binary, "phenotypes": None, "qtl": None, "phenotype_format": None,
                "covariates": None, "window": WINDOW, "SNP_rejection": None, "reject_missing": None,
                "frequency_criterion": None, "EM_iteration_criteria": None, "initialize": None,
                "initial_penetrance": None, "confidence_interval": None, "significance_level": None,
                "permutation": None, "seed": 1, "threads": 1}

        # 1. PLINK, both traits, two modes, chunks of two windows, an empty chromosome.
        plink_dir = os.path.join(work, "plink_scan")
        os.mkdir(plink_dir)
        config = os.path.join(work, "plink.yaml")
        write_config(config, dict(base, genotypes=plink + ".bed", phenotypes=status_file, qtl=status_file,
                                  mode_of_inheritance=["dominant", "genotype"], chunk_snps=2,
                                  chromosomes=["1", "2", "3", "4"], results="out"))
        result = snakemake(workflow, plink_dir, config)
        if result.returncode != 0:
            fail(f"PLINK scan failed:\n{result.stdout[-3000:]}{result.stderr[-3000:]}")
        else:
            whole = whole_run(binary, work, plink + ".bed", [f"window = {WINDOW}",
                              "mode_of_inheritance=dominant,genotype"],
                              ["-p", status_file, "-Q", status_file], "plink_whole")
            merged = read_table(os.path.join(plink_dir, "out", "windows.tsv"))
            compare("PLINK scan", merged, whole, polymorphic)
            empty = read_table(os.path.join(plink_dir, "out", "work", "sites", "4-3.tsv"))
            if len(empty) != 1:
                fail(f"chromosome 4 has no site, yet its sites table has {len(empty) - 1} rows")
            with open(os.path.join(plink_dir, "out", "windows.svg")) as handle:
                picture = handle.read()
            if not picture.startswith("<svg") or picture.count("<circle") != len(merged) - 1:
                fail("the picture does not draw one point per window")
            for needed in ("binary dominant", "quantitative genotype", ">1<", ">2<"):
                if needed not in picture:
                    fail(f"the picture has no {needed!r}")

        # 2. Indexed VCF, chromosomes from the index, a chunk per window.
        if shutil.which("bgzip") and shutil.which("tabix"):
            vcf = write_vcf(os.path.join(work, "cohort.vcf"), sites)
            vcf_dir = os.path.join(work, "vcf_scan")
            os.mkdir(vcf_dir)
            config = os.path.join(work, "vcf.yaml")
            write_config(config, dict(base, genotypes=vcf, phenotypes=status_file, chunk_snps=1,
                                      mode_of_inheritance=["dominant"], chromosomes=[], results="out"))
            result = snakemake(workflow, vcf_dir, config)
            if result.returncode != 0:
                fail(f"VCF scan failed:\n{result.stdout[-3000:]}{result.stderr[-3000:]}")
            else:
                whole = whole_run(binary, work, vcf, [f"window = {WINDOW}"], ["-p", status_file], "vcf_whole")
                merged_path = os.path.join(vcf_dir, "out", "windows.tsv")
                merged = read_table(merged_path)
                compare("VCF scan", merged, whole, polymorphic)

                # 3. A rerun recomputes what is missing, and only that.
                chunks = os.path.join(vcf_dir, "out", "work", "chunks")
                kept = {n: os.stat(os.path.join(chunks, n)).st_mtime_ns for n in os.listdir(chunks)}
                removed = sorted(kept)[1]
                del kept[removed]
                os.remove(os.path.join(chunks, removed))
                os.remove(merged_path)
                result = snakemake(workflow, vcf_dir, config)
                if result.returncode != 0:
                    fail(f"rerun failed: {result.stderr[-2000:]}")
                elif read_table(merged_path) != merged:
                    fail("the rerun's merged table differs")
                elif not os.path.exists(os.path.join(chunks, removed)):
                    fail(f"the rerun did not make {removed} again")
                for n, mtime in kept.items():
                    if os.stat(os.path.join(chunks, n)).st_mtime_ns != mtime:
                        fail(f"the rerun recomputed chunk {n}, which was there")

                # 4. A failing chunk fails the workflow with its message; no merged table is left.
                wrapper = os.path.join(work, "fails_on_2.sh")
                with open(wrapper, "w") as handle:
                    handle.write("#!/bin/sh\n"
                                 "for a; do case \"$a\" in *.txt) grep -q '^region = 2:' \"$a\" 2>/dev/null && "
                                 "{ echo '*** Simulated failure of chromosome 2.'; exit 1; };; esac; done\n"
                                 f"exec '{binary}' \"$@\"\n")
                os.chmod(wrapper, 0o755)
                config = os.path.join(work, "failing.yaml")
                write_config(config, dict(base, genotypes=vcf, phenotypes=status_file, chunk_snps=1,
                                          mode_of_inheritance=["dominant"], chromosomes=[], results="out",
                                          haplotrait=wrapper))
                result = snakemake(workflow, vcf_dir, config)
                if result.returncode == 0:
                    fail("a failing chunk did not fail the workflow")
                if "*** Simulated failure of chromosome 2." not in result.stderr or "chunk 2:" not in result.stderr:
                    fail(f"the chunk's message is not shown:\n{result.stderr[-3000:]}")
                if os.path.exists(merged_path):
                    fail("a failed scan left a merged table")
        else:
            print("VCF part skipped: bgzip and tabix are not installed (package tabix)")

        # 5. Settings a scan cannot honour are refused before any job runs: each by the check
        # that the Snakefile runs first, and one through snakemake to see the message reach the user.
        sys.path.insert(0, os.path.join(workflow, "scripts"))
        import scan_lib
        refused = [({"extra_options": ["maximum_LRC_search = 3"]}, "random restarts"),
                   ({"initialize": "random"}, "random starts"),
                   ({"reject_missing": 2}, "reject_missing needs an explicit frequency_criterion"),
                   ({"extra_options": ["region = 1:1-5"]}, "sets region and window itself"),
                   ({"mode_of_inheritance": ["dominant", "dominant"]}, "lists a mode twice"),
                   ({"qtl": trait_file}, "the program reads one trait file"),
                   ({"phenotypes": None}, "no trait")]
        for settings, message in refused:
            try:
                scan_lib.option_lines({**base, "genotypes": plink + ".bed", "phenotypes": status_file, **settings})
                fail(f"{settings} was not refused")
            except scan_lib.ScanError as error:
                if message not in str(error):
                    fail(f"{settings} was refused with {error}, not {message!r}")
        accepted = dict(base, genotypes=plink + ".bed", phenotypes=status_file, reject_missing=2,
                        frequency_criterion=0.05, initialize="equilibrium")
        lines = scan_lib.option_lines(accepted)
        for line in ("window = 3", "reject_missing = 2", "test_of_haplotype_set = 0.05", "initialize = equilibrium"):
            if line not in lines:
                fail(f"option file {lines} has no {line!r}")
        # Threads and covariates are passed only to a program whose usage offers their switch,
        # since the program skips a switch it does not know without a word.
        threaded = os.path.join(work, "threaded.sh")
        with open(threaded, "w") as handle:
            handle.write("#!/bin/sh\necho 'Usage: haplotrait -f FILE -g FILE [-t N] [-c FILE] [-o PREFIX]'\n")
        os.chmod(threaded, 0o755)
        plain = os.path.join(work, "plain.sh")
        with open(plain, "w") as handle:
            handle.write("#!/bin/sh\necho 'Usage: haplotrait -f FILE -g FILE [-o PREFIX]'\n")
        os.chmod(plain, 0o755)
        cases = [(threaded, 2, None, ["-t", "2"]), (threaded, 1, None, []), (binary, 2, None, ["-t", "2"]), (plain, 2, None, []),
                 (threaded, 1, "cov.txt", ["-c", "cov.txt"])]
        for program, threads, covariates, wanted in cases:
            arguments = scan_lib.program_arguments(dict(base, haplotrait=program, genotypes="g.bed", phenotypes="p.txt",
                                                        threads=threads, covariates=covariates), "o.txt", "x")
            extra = [a for a in arguments[7:] if a not in ("-s", "1", "-o", "x")]
            if extra != wanted:
                fail(f"{program} with threads {threads}, covariates {covariates}: {arguments}")
        try:
            scan_lib.program_arguments(dict(base, haplotrait=plain, genotypes="g.bed", phenotypes="p.txt",
                                            covariates="cov.txt"), "o.txt", "x")
            fail("covariates were given to a program without a covariate switch")
        except scan_lib.ScanError:
            pass

        # A chunk whose region holds no SNP is an empty table, not an error; any other failure of
        # the program is the chunk's failure, with the program's message.
        import json
        settings = os.path.join(work, "chunk_config.json")
        with open(settings, "w") as handle:
            json.dump(dict(base, genotypes=plink + ".bed", phenotypes=status_file), handle)
        plan = os.path.join(work, "hand_plan.json")
        with open(plan, "w") as handle:
            json.dump({"window": WINDOW, "chunks": [{"name": "gap", "chrom": "1", "region": "1:1-500", "skip": 0, "count": 1,
                                   "first_window": 1, "locus_offset": 0, "first_start": [1, "x"],
                                   "last_start": [1, "x"]},
                                  {"name": "bad", "chrom": "9", "region": "9:", "skip": 0, "count": 1,
                                   "first_window": 1, "locus_offset": 0, "first_start": [1, "x"],
                                   "last_start": [1, "x"]}]}, handle)
        run_chunk = os.path.join(workflow, "scripts", "run_chunk.py")
        table = os.path.join(work, "gap.tsv")
        result = subprocess.run([sys.executable, run_chunk, settings, plan, "gap", table], capture_output=True, text=True)
        if result.returncode != 0 or read_table(table) != [scan_lib.WINDOW_COLUMNS]:
            fail(f"a chunk without SNPs did not give an empty table: {result.stderr}")
        table = os.path.join(work, "bad.tsv")
        result = subprocess.run([sys.executable, run_chunk, settings, plan, "bad", table], capture_output=True, text=True)
        if result.returncode == 0 or os.path.exists(table) or "*** " not in result.stderr:
            fail(f"a chunk with a bad region did not fail with the program's message: {result.stderr}")

        config = os.path.join(work, "refused.yaml")
        write_config(config, dict(base, genotypes=plink + ".bed", phenotypes=status_file,
                                  chromosomes=["1"], results="refused", initialize="random"))
        result = snakemake(workflow, work, config, "-n")
        if result.returncode == 0 or "haplotrait scan: initialize 'random'" not in result.stdout + result.stderr:
            fail(f"snakemake did not refuse initialize = random: {result.stdout[-500:]}{result.stderr[-500:]}")
    # 6. The cluster path: the bundled settings dry-run through the Slurm profile.
    result = subprocess.run(["snakemake", "-n", "--profile", "profiles/slurm"], cwd=workflow,
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"the Slurm dry run failed: {result.stdout[-1500:]}{result.stderr[-1500:]}")
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
