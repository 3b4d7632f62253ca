#!/usr/bin/env python3
"""Whole runs of the haplotrait binary on mutated copies of the end-to-end fixtures.

Each run copies one folder of tests/data (one that holds an "args" file), mutates its input
files (bytes, lines, fields, line ends, very long lines, NUL and non-ASCII bytes) and sometimes
its command line, optionally appends analysis keywords to its option file, and runs the binary
(by default the sanitizer build) inside the copy. A run is a finding when it

  * ends by a signal, or with an exit status other than 0 and 1 (a request for more than 2 GB
    of memory is refused by the sanitizer runtime with a report of its own; such runs are counted
    apart, as a normal build ends them through the checked allocator),
  * prints a sanitizer report (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer),
  * does not end within the time limit (some do by design: one subject heterozygous at 30 loci
    has 2^29 haplotype pairs, so a mutation that adds many columns can make a very long run),
  * ends with status 1 without any "*** " message (a failure nobody was told about), or
  * ends with status 0 without the closing line of a complete run (and is neither the -h usage
    nor the interactive run without option file).

The inputs of every finding are kept in a folder of their own under --keep, with the reason,
the command line and the captured output, so that the smallest of them can become a test.

    fuzz/mutate_runs.py --runs 500 --seed 1
    fuzz/mutate_runs.py --binary build/haplotrait --runs 2000 --seed 7 --no-analyses
"""

import argparse
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Keywords appended to option files so that the analyses run on the mutated data as well.
ANALYSIS_LINES = [
    "haplotype",
    "haplotype = 8,2",
    "pairwiseLD",
    "select_loci = 1,2,3",
    "select_loci = 1,,40",
    "target_haplotype = A-*-T",
    "target_haplotype =",
    "target_haplotype=---",
    "target_haplotype=G-T-A-T-C-A-T-C",
    "target_haplotype=" + "-".join(["*"] * 40),
    "mode_of_inheritance=dominant,recessive,genotype,over_dominant",
    "diplotype_output",
    "outlier",
    "maximum_LRC_search = 2",
    "bootstrap = 3",
    "permutation = 3",
    "confidence_interval",
    "SNP_rejection = 0.1",
    "reject_missing = 1",
    "initialize = random",
    "htSNP",
    "window = 2",
    "QTL = no_ID",
    "convert_Normal_distribution",
    "extra_message",
    "check_ID",
]

# Headings of the analyses, to count how many runs reached each one.
HEADINGS = [
    b"\n=== Linkage disequilibrium measure",
    b"\n=== Haplotype inference ===",
    b"\n=== htSNP and SNP anchored haplotype set calculation ===",
    b"\n=== Simultaneous inference of haplotypes and penetrances ===",
    b"\n=== Simultaneous inference of haplotypes and QTL parameters ===",
    b"\n=== Sliding window test ===",
]

# Field values that readers find hard.
TOKENS = [
    "*", "/", "*/*", "A/", "/A", "A/B/C", "0", "1", "2", "-9", "-1", "#", "=", ",", ",,", "-",
    "0 0", "1e400", "-1e400", "nan", "inf", "0x1p3", "1.5e-320", "2147483648", "-2147483649",
    "99999999999999999999", "ABCD", "A" * 11, "A" * 300, "\u00e9\u00e8", "\u65e5\u672c\u8a9e\u540d\u524d\u3067\u3059",
    "\t", " ", "\r", "\x00", "\xff\xfe", "\x1b[0m",
]


def mutate_bytes(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        choice = rng.randrange(7)
        pos = rng.randrange(len(data) + 1)
        if choice == 0 and data:  # flip a bit
            i = rng.randrange(len(data))
            data[i] ^= 1 << rng.randrange(8)
        elif choice == 1:  # insert a special byte
            data[pos:pos] = bytes([rng.choice([0, 9, 10, 13, 32, 35, 42, 44, 45, 47, 61, 0x7F, 0x80, 0xC3, 0xFF])])
        elif choice == 2 and data:  # delete a run
            end = min(len(data), pos + rng.randint(1, 16))
            del data[pos:end]
        elif choice == 3:  # insert random bytes
            data[pos:pos] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 8)))
        elif choice == 4 and data:  # duplicate a run
            end = min(len(data), pos + rng.randint(1, 64))
            data[pos:pos] = data[pos:end]
        elif choice == 5:  # insert a token
            data[pos:pos] = rng.choice(TOKENS).encode("utf-8", "surrogateescape")
        elif choice == 6 and data:  # truncate
            del data[pos:]
    return bytes(data)


def mutate_lines(rng, data):
    lines = data.split(b"\n")
    for _ in range(rng.randint(1, 4)):
        choice = rng.randrange(8)
        i = rng.randrange(len(lines))
        if choice == 0:
            lines.insert(i, lines[rng.randrange(len(lines))])  # duplicate a line
        elif choice == 1 and len(lines) > 1:
            del lines[i]
        elif choice == 2:
            j = rng.randrange(len(lines))
            lines[i], lines[j] = lines[j], lines[i]
        elif choice == 3:  # replace one field by a token
            fields = lines[i].split(b" ")
            k = rng.randrange(len(fields))
            fields[k] = rng.choice(TOKENS).encode("utf-8", "surrogateescape")
            lines[i] = b" ".join(fields)
        elif choice == 4:  # drop or add a field
            fields = lines[i].split(b" ")
            if len(fields) > 1 and rng.random() < 0.5:
                del fields[rng.randrange(len(fields))]
            else:
                fields.insert(rng.randrange(len(fields) + 1), rng.choice(TOKENS).encode("utf-8", "surrogateescape"))
            lines[i] = b" ".join(fields)
        elif choice == 5:  # a very long line, around the reader limits
            length = rng.choice([2045, 2046, 2047, 2048, 4095, 40957, 40958, 40959, 40960, 100000])
            piece = rng.choice([b"A", b"A/C ", b"1 ", b"x"])
            lines[i] = (piece * (length // len(piece) + 1))[:length]
        elif choice == 6:  # many columns
            lines[i] = lines[i] + b" A/C" * rng.randint(1, 64)
        elif choice == 7:
            lines[i] = b""
    return b"\n".join(lines)


# Values that keep a data line readable, so that the run goes on into the analyses.
GENTLE_TOKENS = ["*", "*/*", "A/", "/C", "A", "C", "A/C", "C/A", "G/T", "T/T", "1", "0", "2", "-9", "1.5", "1e300",
                 "-1e300", "0.0", "x"]


def mutate_gently(rng, data):
    """Changes that keep the number of fields of every line: other values, lines duplicated,
    dropped or exchanged, other line ends."""
    lines = data.split(b"\n")
    for _ in range(rng.randint(1, 6)):
        choice = rng.randrange(5)
        i = rng.randrange(len(lines))
        if choice <= 1:
            fields = lines[i].split(b" ")
            k = rng.randrange(len(fields))
            if fields[k] and not fields[k].startswith(b"#"):
                fields[k] = rng.choice(GENTLE_TOKENS).encode()
            lines[i] = b" ".join(fields)
        elif choice == 2:
            lines.insert(i, lines[rng.randrange(len(lines))])
        elif choice == 3 and len(lines) > 2:
            del lines[i]
        elif choice == 4:
            j = rng.randrange(len(lines))
            lines[i], lines[j] = lines[j], lines[i]
    data = b"\n".join(lines)
    return mutate_line_ends(rng, data) if rng.random() < 0.2 else data


def mutate_line_ends(rng, data):
    choice = rng.randrange(4)
    if choice == 0:
        return data.replace(b"\n", b"\r\n")
    if choice == 1:
        return data.rstrip(b"\n")
    if choice == 2:
        return data.replace(b"\n", b"\r")
    return data + b"\n\n \t\n"


def mutate_file(rng, data):
    for _ in range(rng.randint(1, 3)):
        kind = rng.random()
        if kind < 0.45:
            data = mutate_bytes(rng, data)
        elif kind < 0.9:
            data = mutate_lines(rng, data)
        else:
            data = mutate_line_ends(rng, data)
    return data


def mutate_args(rng, words):
    words = list(words)
    choice = rng.randrange(5)
    if choice == 0 and words:
        del words[rng.randrange(len(words))]
    elif choice == 1:
        words.insert(rng.randrange(len(words) + 1), rng.choice(["-v", "-d", "-x", "-s", "-p", "-Q", "-f", "-g", "1"]))
    elif choice == 2 and words:
        i = rng.randrange(len(words))
        words[i] = rng.choice(TOKENS).replace("\x00", "")
    elif choice == 3:
        words += ["-s", rng.choice(["1", "0", "4294967295", "4294967296", "-5", "12x", ""])]
    return words


# The sanitizer runtime cannot turn a refused allocation into std::bad_alloc, so a request above
# the limit set below ends the run with its own report where a normal build prints "... was not
# allocated." and ends with status 1. Such runs are counted apart and are not findings.
LARGE_ALLOCATION = ("allocator is out of memory", "requested allocation size", "allocation-size-too-big")


def classify(status, out, err, args):
    if any(marker in err for marker in LARGE_ALLOCATION):
        return None
    report = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer")
    for marker in report:
        if marker in err:
            return "sanitizer report"
    if status is None:
        return "timeout"
    if status < 0:
        return "signal %d" % -status
    if status not in (0, 1):
        return "exit status %d" % status
    if status == 1 and "*** " not in out and "*** " not in err:
        return "status 1 without a message"
    if status == 0:
        complete = out.endswith("\nExecution successfully ended\n")
        interactive = err == "*** Fatal error has occur.\n"
        usage = "-h" in args and out.startswith("Usage:")
        if not (complete or interactive or usage):
            return "status 0 without the closing line"
    return None


# The bundled example, a larger data set that reaches the analyses, run both ways.
EXAMPLE_ARGS = {
    "example_case_control": "-s 20261216 -f example_options.txt -g example_genotype.txt -p example_phenotype.txt",
    "example_qtl": "-s 20261216 -f example_options.txt -g example_genotype.txt -Q example_qtl.txt",
}


def fixtures():
    """(name, folder, command line) of every end-to-end case and of the bundled example."""
    data_dir = os.path.join(ROOT, "tests", "data")
    cases = []
    for name in sorted(os.listdir(data_dir)):
        case = os.path.join(data_dir, name)
        args = os.path.join(case, "args")
        if os.path.isfile(args):
            with open(args, encoding="utf-8", errors="surrogateescape") as f:
                cases.append((name, case, f.read()))
    examples = os.path.join(ROOT, "examples")
    for name, args in EXAMPLE_ARGS.items():
        if os.path.isdir(examples):
            cases.append((name, examples, args))
    return cases


def input_files(case):
    return sorted(f for f in os.listdir(case)
                  if f != "args" and not f.startswith("expected") and f.endswith(".txt")
                  and os.path.isfile(os.path.join(case, f)))


def one_run(rng, case, binary, timeout, analyses, work):
    _, folder, args = case
    shutil.copytree(folder, work)
    words = shlex.split(args)
    files = input_files(work)
    # Half of the runs with analyses are meant to reach them: the options are kept readable and
    # the data files keep their shape.
    gentle = analyses and rng.random() < 0.5
    for name in files:
        path = os.path.join(work, name)
        with open(path, "rb") as f:
            data = f.read()
        option_file = "option" in name
        if analyses and option_file and rng.random() < 0.7:
            extra = rng.sample(ANALYSIS_LINES, rng.randint(1, 5))
            data = data.rstrip(b"\n") + b"\n" + "\n".join(extra).encode() + b"\n"
        # A mutated option file mostly stops the run at its first checkpoint, so the data files
        # are mutated more often than the options.
        if gentle:
            if not option_file and rng.random() < 0.8:
                data = mutate_gently(rng, data)
        elif rng.random() < (0.25 if option_file else 0.8):
            data = mutate_file(rng, data)
        with open(path, "wb") as f:
            f.write(data)
    if not gentle and rng.random() < 0.15:
        words = mutate_args(rng, words)
    with open(os.path.join(work, "args.mutated"), "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(" ".join(shlex.quote(w) for w in words) + "\n")
    env = dict(os.environ)
    # Allocations beyond 2 GB fail as on a smaller machine, so a run that asks for too much
    # memory ends through the checked allocator instead of taking the machine's memory.
    env["ASAN_OPTIONS"] = "exitcode=86:detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=2048"
    env["UBSAN_OPTIONS"] = "halt_on_error=1:exitcode=87:print_stacktrace=1"
    argv = [binary] + [w.encode("utf-8", "surrogateescape") for w in words]
    try:
        proc = subprocess.run(argv, cwd=work, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout, env=env)
        status, out, err = proc.returncode, proc.stdout, proc.stderr
    except subprocess.TimeoutExpired as expired:
        status, out, err = None, expired.stdout or b"", expired.stderr or b""
    out_text = out.decode("utf-8", "replace")
    err_text = err.decode("utf-8", "replace")
    return classify(status, out_text, err_text, words), status, out, err


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build-sanitize", "haplotrait"))
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds per run")
    parser.add_argument("--keep", default=os.path.join(ROOT, "build-sanitize", "mutate_findings"))
    parser.add_argument("--no-analyses", action="store_true", help="do not append analysis keywords")
    parser.add_argument("--case", action="append", help="only this fixture folder name (repeatable)")
    options = parser.parse_args()

    binary = os.path.abspath(options.binary)
    if not os.access(binary, os.X_OK):
        sys.exit("no executable binary at %s (make sanitize builds it)" % binary)
    cases = fixtures()
    if options.case:
        cases = [c for c in cases if c[0] in options.case]
    if not cases:
        sys.exit("no fixture folders")
    rng = random.Random(options.seed)
    counts = {}
    reached = {}
    findings = 0
    with tempfile.TemporaryDirectory(prefix="haplotrait_mutate_") as scratch:
        for run in range(options.runs):
            case = rng.choice(cases)
            work = os.path.join(scratch, "run%d" % run)
            finding, status, out, err = one_run(rng, case, binary, options.timeout, not options.no_analyses, work)
            key = finding or ("status %s" % status)
            if not finding and any(m in err.decode("utf-8", "replace") for m in LARGE_ALLOCATION):
                key = "memory request above the limit"
            counts[key] = counts.get(key, 0) + 1
            for heading in HEADINGS:
                if heading in out:
                    reached[heading] = reached.get(heading, 0) + 1
            if finding:
                findings += 1
                kept = os.path.join(options.keep, "seed%d_run%d" % (options.seed, run))
                shutil.rmtree(kept, ignore_errors=True)
                shutil.copytree(work, kept)
                with open(os.path.join(kept, "finding.out"), "wb") as f:
                    f.write(out)
                with open(os.path.join(kept, "finding.err"), "wb") as f:
                    f.write(err)
                with open(os.path.join(kept, "finding.txt"), "w") as f:
                    f.write("%s (from %s, status %s)\n" % (finding, case[0], status))
                print("finding: %s in run %d from %s -> %s" % (finding, run, case[0], kept), flush=True)
            shutil.rmtree(work, ignore_errors=True)
    print("runs: %d, seed %d" % (options.runs, options.seed))
    for key in sorted(counts):
        print("  %-40s %d" % (key, counts[key]))
    for heading in HEADINGS:
        print("  runs reaching %-38s %d" % (heading.decode().strip("\n= "), reached.get(heading, 0)))
    print("findings: %d" % findings)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
