#!/usr/bin/env python3
"""Independent reference for whole association reports with a bootstrap or a permutation test.

The option echo, genotype summary and association report come from association_reference.py; the
permutation test of each tested group and the bootstrap of each mode come from
resampling_reference.py, both written from the model formulas. This script only runs the first
with the second slotted in where the association driver calls the resampling:

  * the permutation test of a group runs after its restart search and before its report (so its
    lines precede the chi-square test of the group); the option permutation without a number
    takes the smallest power of ten from 10 whose product with the group's p-value is at least 10
    (none when the p-value is 0, at most 10^9 with a warning); the shuffles start from the set's
    allele frequencies of the moment;
  * the bootstrap of a mode runs after its last group, against the estimate of that group.

Only single-target runs with the full report are modelled (the permutation is slotted in before
the report of the group). The random numbers are one MT19937 stream through the whole run.

    python3 tests/tools/association_resampling_reference.py -f options.txt -g genotype.txt \\
        [-p phenotype.txt | -Q qtl.txt] [-s SEED] [-v] > expected.out

Option keywords: those of association_reference.py, plus permutation [= P] and significance_level.
"""

import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import association_reference as assoc  # noqa: E402
import resampling_reference as rs  # noqa: E402

MAX_AUTOMATIC_PERMUTATION = 1000000000


class Settings:
    """What resampling_reference's bootstrap and permutation read."""


# ---------------------------------------------------------------------------------------------
# Options: the two keywords association_reference.py does not model are read here.

extra_options = {'permutation': 0, 'significance': 0.05}
original_read_options = assoc.read_options
original_close_options = assoc.close_options


def read_options(path, opt):
    with open(path, 'rb') as handle:
        lines = handle.read().decode('latin-1').split('\n')
    kept = []
    for raw in lines:
        statement = raw.split('\r')[0].split('#')[0].lstrip(' \t')
        if statement[:11] == 'permutation':
            value = statement.split('=', 1)[1] if '=' in statement else ''
            number = assoc.leading_number(value, True)
            extra_options['permutation'] = -1 if number is None else number[0]
            kept.append('# ' + raw)
        elif statement[:18] == 'significance_level':
            extra_options['significance'] = assoc.leading_number(statement.split('=', 1)[1], False)[0]
            kept.append('# ' + raw)
        else:
            kept.append(raw)
    with tempfile.NamedTemporaryFile('wb', suffix='.txt', delete=False) as handle:
        handle.write('\n'.join(kept).encode('latin-1'))
        name = handle.name
    try:
        original_read_options(name, opt)
    finally:
        os.unlink(name)
    echo = lines[:-1] if lines and lines[-1] == '' else lines
    opt.echo = [line.split('\r')[0] for line in echo]


def close_options(out, opt):
    samples = opt.bootstrap
    opt.bootstrap = 0
    original_close_options(out, opt)
    if not opt.test_of_haplotype_set:
        opt.bootstrap = samples


# ---------------------------------------------------------------------------------------------
# The state of the association call in progress, seen through the functions it calls.

class Call:
    active = False


call = Call()
original_association = assoc.association
original_pack = assoc.pack
original_class_table = assoc.class_table
original_print_p_value = assoc.print_p_value_of_LRC
OriginalState = assoc.State


class RecordedState(OriginalState):
    def __init__(self):
        super().__init__()
        call.state = self


def pack(out, subjects, loci, selected, opt):
    problem = original_pack(out, subjects, loci, selected, opt)
    if call.active and call.problem is None:
        call.problem = problem
    return problem


def settings(mode, pattern, mask):
    opt = call.opt
    s = Settings()
    s.trait = 'penetrance' if call.kind == 'penetrance' else 'QTL'
    s.mode, s.pattern, s.mask = mode, pattern, mask
    s.bootstrap = opt.bootstrap
    s.restarts = opt.maximum_LRC_search
    s.initialize = opt.initialize
    s.reject_missing = opt.reject_missing
    s.significance = extra_options['significance']
    s.extra = opt.extra_message
    problem = call.problem
    s.text = lambda code: assoc.haplotype_text(problem, call.loci, code)
    return s


def resampling_subjects():
    """The subjects as resampling_reference reads them."""
    result = []
    for i, s in enumerate(call.subjects):
        copy = rs.Subject(s.name, s.phenotype, s.value, s.row)
        copy.phenotype = s.phenotype
        copy.value = s.value
        copy.entry = call.problem.subject_entry[i]
        result.append(copy)
    return result


def run_bootstrap():
    """The bootstrap of the mode whose groups are done."""
    if call.mode is None or call.opt.bootstrap <= 0:
        return
    mode, pattern, mask = call.mode
    st = call.state
    if call.kind == 'penetrance':
        kept = list(st.params.penetrance)
    else:
        kept = st.params.absolute_mean() + [st.params.sigma] + list(st.params.class_sigma)
    rs.bootstrap(call.out, settings(mode, pattern, mask), resampling_subjects(), call.problem, st.frequency, kept,
                 list(st.allele_frequency), call.rng)


def class_table(problem, mode, pattern, mask):
    if call.active and mode != 0:
        # A new group: with a single target, the start of the next mode.
        run_bootstrap()
        call.mode = (mode, pattern, mask)
    return original_class_table(problem, mode, pattern, mask)


def print_p_value_of_LRC(out, df, lrc):
    if call.active and extra_options['permutation'] != 0:
        mode, pattern, mask = call.mode
        count = extra_options['permutation']
        if count == -1:
            statistic = lrc * 2.0 * assoc.LN10 if lrc >= 0.0 else 0.0
            p_value = assoc.chi_p(df, statistic)
            count = 0
            if p_value > 0.0:
                count = 10
                while count * p_value < 10.0 and count < MAX_AUTOMATIC_PERMUTATION:
                    count *= 10
                if count * p_value < 10.0:
                    out.append('$$$ Number of permutations for p value %.4e is limited to %d.\n' % (p_value, count))
        if count != 0:
            s = settings(mode, pattern, mask)
            s.permutation = count
            rs.permutation(out, s, resampling_subjects(), call.problem, lrc, list(call.state.allele_frequency),
                           call.rng)
    return original_print_p_value(out, df, lrc)


def association(out, kind, subjects, loci, opt, rng, selected, groups, window_entries=None):
    call.active = True
    call.out, call.kind, call.subjects, call.loci, call.opt, call.rng = out, kind, subjects, loci, opt, rng
    call.problem = None
    call.mode = None
    call.state = None
    rs.CRITERION = opt.criteria
    rs.INITIAL_PENETRANCE = list(opt.initial_penetrance)
    result = original_association(out, kind, subjects, loci, opt, rng, selected, groups, window_entries)
    run_bootstrap()
    call.active = False
    return result


def main():
    assoc.read_options = read_options
    assoc.close_options = close_options
    assoc.State = RecordedState
    assoc.pack = pack
    assoc.class_table = class_table
    assoc.print_p_value_of_LRC = print_p_value_of_LRC
    assoc.association = association
    assoc.main()


if __name__ == '__main__':
    main()
