"""Shared pieces of the genome scan: the option file the chunks run with, the program's window
table layout, and the runs of the program itself.

Every window of the scan is a window of one run of the program over the whole input: the loci
that pass SNP_rejection are the same in any region (each locus's allele frequency is computed
over all subjects at that locus alone), and a window's fit uses only its own loci. Two things in
a window run depend on more than the window, and the scan guards both:
  - the haplotype frequency criterion, when the options give none, is 5/N with N the subjects
    used in the run's first window; without reject_missing N is every subject in every window,
    with it the scan asks for an explicit criterion (frequency_criterion);
  - random restarts and random starts draw from one random stream along the windows, so a chunk
    would see other draws than the whole run: the scan refuses them.
"""
import os
import re
import subprocess
import sys

# The columns of PREFIX.windows.tsv, in file order.
WINDOW_COLUMNS = ["trait", "mode", "window", "statistic", "p_value", "penetrance0", "penetrance1",
                  "penetrance2", "mean0", "mean1", "mean2", "sigma", "group", "loci", "chrom",
                  "start_pos", "end_pos", "first_id", "last_id"]

MODES = ("dominant", "recessive", "genotype", "over_dominant")


class ScanError(Exception):
    """A refusal or failure with a message for the user."""


def option_value_text(value):
    """A number as the option reader takes it back unchanged (the shortest round-trip text)."""
    if isinstance(value, bool):
        raise ScanError(f"option value {value!r} must be a number")
    if isinstance(value, float):
        return repr(value)
    return str(value)


def keyword_of(line):
    text = line.split("#", 1)[0]
    return text.split("=", 1)[0].strip()


def option_lines(config):
    """The option file of every run of the scan, without its region line."""
    window = config.get("window", 9)
    if not isinstance(window, int) or isinstance(window, bool) or window < 1:
        raise ScanError(f"window must be a whole number of loci from 1, not {window!r}")
    lines = [f"window = {window}"]
    modes = config.get("mode_of_inheritance") or ["dominant"]
    if isinstance(modes, str):
        modes = [m.strip() for m in modes.split(",")]
    for mode in modes:
        if mode not in MODES:
            raise ScanError(f"mode_of_inheritance {mode!r} is not one of {', '.join(MODES)}")
    if len(set(modes)) != len(modes):
        raise ScanError(f"mode_of_inheritance lists a mode twice: {','.join(modes)}")
    lines.append("mode_of_inheritance=" + ",".join(modes))
    numeric = [("SNP_rejection", "SNP_rejection"), ("reject_missing", "reject_missing"),
               ("EM_iteration_criteria", "EM_iteration_criteria"),
               ("frequency_criterion", "test_of_haplotype_set"),
               ("confidence_interval", "confidence_interval"),
               ("significance_level", "significance_level"), ("permutation", "permutation")]
    for knob, keyword in numeric:
        value = config.get(knob)
        if value is not None:
            lines.append(f"{keyword} = {option_value_text(value)}")
    initialize = config.get("initialize")
    if initialize is not None:
        if initialize not in ("uniform", "equilibrium"):
            raise ScanError(f"initialize {initialize!r}: a scan starts from uniform or equilibrium "
                            "frequencies (random starts would differ between chunks and one run)")
        lines.append(f"initialize = {initialize}")
    penetrance = config.get("initial_penetrance")
    if penetrance is not None:
        if isinstance(penetrance, (list, tuple)):
            penetrance = ",".join(option_value_text(v) for v in penetrance)
        lines.append(f"initial_penetrance = {penetrance}")
    for flag in ("switch_penetrance", "convert_Normal_distribution"):
        if config.get(flag):
            lines.append(flag)
    layout = config.get("phenotype_format")
    if layout is not None:
        if layout not in ("with_ID", "no_ID"):
            raise ScanError(f"phenotype_format {layout!r} must be with_ID or no_ID")
        lines.append(f"phenotype_format = {layout}")
    for line in config.get("extra_options") or []:
        line = str(line)
        keyword = keyword_of(line)
        if keyword.startswith("region") or keyword.startswith("window"):
            raise ScanError(f"extra option {line!r}: the scan sets region and window itself")
        if keyword.startswith("maximum_LRC"):
            raise ScanError(f"extra option {line!r}: random restarts would differ between chunks "
                            "and one run")
        if keyword.startswith("initialize") and "random" in line.split("=", 1)[-1]:
            raise ScanError(f"extra option {line!r}: random starts would differ between chunks "
                            "and one run")
        lines.append(line)
    phenotypes, qtl = config.get("phenotypes"), config.get("qtl")
    if phenotypes and qtl and os.path.abspath(phenotypes) != os.path.abspath(qtl):
        raise ScanError("phenotypes and qtl name two files, but the program reads one trait file for "
                        "both analyses (-p and -Q share it): give both the same file, or scan them "
                        "one at a time")
    if not phenotypes and not qtl:
        raise ScanError("no trait: set phenotypes (binary trait, -p) or qtl (quantitative trait, -Q)")
    reject = config.get("reject_missing")
    if reject not in (None, 0) and config.get("frequency_criterion") is None:
        raise ScanError("reject_missing needs an explicit frequency_criterion: the default 5/N "
                        "takes N from the subjects left in the first window of a run, which a chunk "
                        "does not see")
    return lines


def write_options(path, lines, region=None):
    text = "".join(line + "\n" for line in lines)
    if region is not None:
        text += f"region = {region}\n"
    with open(path, "w") as handle:
        handle.write(text)


def program_arguments(config, options_path, prefix):
    """The command line of one run: options, genotypes, traits, seed, threads, tables."""
    arguments = [config["haplotrait"], "-f", options_path, "-g", config["genotypes"]]
    if config.get("phenotypes"):
        arguments += ["-p", config["phenotypes"]]
    if config.get("qtl"):
        arguments += ["-Q", config["qtl"]]
    if config.get("covariates"):
        switch = config.get("covariate_switch") or "-c"
        if not offers_switch(config["haplotrait"], switch):
            raise ScanError(f"{config['haplotrait']} offers no covariate switch {switch} (see its -h); "
                            "set covariate_switch, or covariates: null")
        arguments += [switch, config["covariates"]]
    arguments += ["-s", str(config.get("seed") or 1)]
    threads = int(config.get("threads") or 1)
    if threads > 1 and accepts_threads(config["haplotrait"]):
        arguments += ["-t", str(threads)]
    arguments += ["-o", prefix]
    return arguments


def offers_switch(program, switch):
    """Whether the program's usage text (-h) offers the switch: a program that does not know a
    switch skips it without a word, so it is looked up before it is passed."""
    try:
        result = subprocess.run([program, "-h"], capture_output=True, text=True)
    except OSError as error:
        raise ScanError(f"cannot run {program}: {error}")
    usage = result.stdout + result.stderr
    return re.search(r"(\[|^\s*)" + re.escape(switch) + r"\b", usage, re.MULTILINE) is not None


def accepts_threads(program):
    """Whether the program takes -t N (older builds have no threads)."""
    if offers_switch(program, "-t"):
        return True
    print(f"haplotrait scan: {program} has no -t switch; running with one thread", file=sys.stderr)
    return False


def run_program(arguments, what):
    """Runs the program. Returns True on success, False when the region held no site (the
    program refuses an explicit empty region; a chunk of the scan takes it as an empty table);
    raises ScanError with the program's own messages otherwise."""
    result = subprocess.run(arguments, capture_output=True, text=True)
    if result.returncode == 0:
        return True
    errors = [line for line in result.stdout.splitlines() if line.startswith("*** ")]
    if result.returncode == 1 and len(errors) == 1 and errors[0].startswith("*** Region ") \
            and " holds no biallelic site " in errors[0]:
        return False
    message = [f"haplotrait scan: {what} failed (status {result.returncode}): {' '.join(arguments)}"]
    message += errors
    message += [line for line in result.stderr.splitlines() if line.strip()]
    raise ScanError("\n".join(message))


def read_tsv(path):
    with open(path, newline="") as handle:
        lines = handle.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines:
        raise ScanError(f"{path} is empty")
    header = lines[0].split("\t")
    return header, [dict(zip(header, line.split("\t"))) for line in lines[1:]]


def write_tsv(path, columns, rows):
    """Writes under a temporary name and renames, so a stopped job leaves no half table."""
    temporary = f"{path}.partial-{os.getpid()}"
    with open(temporary, "w") as handle:
        handle.write("\t".join(columns) + "\n")
        for row in rows:
            handle.write("\t".join(row.get(c, "NA") for c in columns) + "\n")
    os.replace(temporary, path)


def main_guard(function):
    try:
        function()
    except ScanError as error:
        print(error, file=sys.stderr)
        sys.exit(1)
