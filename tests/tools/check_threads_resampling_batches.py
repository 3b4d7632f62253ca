#!/usr/bin/env python3
"""Checks tests/data/threads_resampling_batches/expected.out against the independent references.

No single reference writes this report (an LD table from random starts, the inference with its
frequency bootstrap, then the case-control tests with permutations and bootstraps, all on one
MT19937 stream), so it is checked in two parts:

  * up to the association heading: bootstrap_reference.py (LD table, inference, frequency
    bootstrap) on the option file without the association keywords;
  * from the association heading on: association_resampling_reference.py on the option file
    without pairwiseLD, its stream first advanced by em_reference's LD table, and the frequency
    bootstrap of bootstrap_reference run (unprinted) after the inference, where the program
    runs it; the shuffles and samples are packed over the selected loci, as the program packs them.

    python3 tests/tools/check_threads_resampling_batches.py     (about half a minute; exit 0 = same)
"""
import os
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
FOLDER = os.path.join(TOOLS, '..', 'data', 'threads_resampling_batches')
sys.path.insert(0, TOOLS)
import em_reference as core  # noqa: E402
import bootstrap_reference as B  # noqa: E402
import association_reference as assoc  # noqa: E402
import association_resampling_reference as AR  # noqa: E402

HEADING = '\n=== Simultaneous inference of haplotypes and penetrances ===\n'
SEED = 2026


def option_file(work, name, commented):
    with open(os.path.join(FOLDER, 'options.txt')) as handle:
        lines = handle.read().split('\n')
    path = os.path.join(work, name)
    with open(path, 'w') as handle:
        handle.write('\n'.join('# ' + l if any(l.startswith(k) for k in commented) else l for l in lines))
    return path


def main():
    with open(os.path.join(FOLDER, 'expected.out')) as handle:
        expected = handle.read()
    head, tail = expected.split(HEADING, 1)
    genotype = os.path.join(FOLDER, 'genotype.txt')
    work = tempfile.mkdtemp(prefix='threads_resampling_batches_')
    no_tests = option_file(work, 'no_tests.txt', ('target_haplotype', 'mode_of_inheritance', 'permutation'))
    no_ld = option_file(work, 'no_ld.txt', ('pairwiseLD',))

    first = subprocess.run([sys.executable, os.path.join(TOOLS, 'bootstrap_reference.py'), '-f', no_tests, '-g',
                            genotype, '-s', str(SEED)], capture_output=True, text=True, check=True).stdout
    first_body = first.split('==========\n', 2)[2].rsplit('\nExecution successfully ended\n', 1)[0]
    head_body = head.split('==========\n', 2)[2]
    same_head = first_body == head_body

    opt_em = B.read_options(no_tests, False)
    subjects_em, loci_em = core.read_genotypes(genotype)
    core.print_summary([], subjects_em, loci_em, opt_em)
    made = core.MersenneTwister

    def advanced(seed):
        rng = made(seed)
        core.pairwise_ld([], subjects_em, loci_em, opt_em, rng)
        return rng

    core.MersenneTwister = advanced
    original_infer = assoc.infer

    def infer(out, subjects, loci, opt, rng, selected):
        problem, best = original_infer(out, subjects, loci, opt, rng, selected)
        B.bootstrap([], problem, loci_em, opt_em, rng, best)
        return problem, best

    assoc.infer = infer
    original_subjects = AR.resampling_subjects

    def resampling_subjects():
        result = original_subjects()
        for copy in result:
            copy.row = [copy.row[l] for l in AR.call.problem.selected]
        return result

    AR.resampling_subjects = resampling_subjects
    captured = os.path.join(work, 'association.out')
    saved = sys.stdout
    sys.argv = ['association', '-f', no_ld, '-g', genotype, '-s', str(SEED)]
    with open(captured, 'w') as sys.stdout:
        AR.main()
    sys.stdout = saved
    with open(captured) as handle:
        same_tail = handle.read().split(HEADING, 1)[1] == tail
    print('up to the association heading: %s; from it on: %s' % ('same' if same_head else 'DIFFERENT',
                                                                  'same' if same_tail else 'DIFFERENT'))
    sys.exit(0 if same_head and same_tail else 1)


if __name__ == '__main__':
    main()
