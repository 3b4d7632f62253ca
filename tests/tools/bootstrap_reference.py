#!/usr/bin/env python3
"""Independent reference for the bootstrap of haplotype frequencies.

Writes the whole report of a haplotype inference followed by its non-parametric bootstrap. The
option echo, genotype summary and inference come from em_reference.py (the checked reference of
the inference); the bootstrap is recomputed here from first principles with the same MT19937
stream, which runs on from the inference:

  * a sample draws subjects l = int(u N) (u uniform on (0, 1), N all subjects of the file) until
    N_eff subjects used by the inference were accepted; draws of excluded subjects are discarded;
  * the sample's distinct genotypes, in the order of their first draw, carry their counts and the
    diplotype lists of the real data;
  * each sample runs the EM from the chosen start (the equilibrium start reads the allele
    frequencies of the last EM run, at first those estimated from the real data), then the
    restarts from random frequencies, keeping the run with the largest LRC beyond the tolerance;
  * mean = S / B, standard error = sqrt(max(Q - S S / B, 0) / (B - 1)); with B = 1 the standard
    error is not defined: a warning line, and nan in the table.

    python3 tests/tools/bootstrap_reference.py -f options.txt -g genotype.txt [-s SEED] [-v] > expected.out

Option keywords: those of em_reference.py, plus bootstrap = B.
"""

import argparse
import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import em_reference as ref  # noqa: E402

SINGLE_SAMPLE_WARNING = ('$$$ A standard error needs at least 2 bootstrap samples; with 1 sample it is not defined '
                         'and is printed as nan.\n')


def read_options(path, extra):
    """em_reference's options, with the bootstrap keyword taken out here."""
    with open(path, 'rb') as handle:
        lines = handle.read().decode('latin-1').split('\n')
    samples = 0
    kept = []
    for raw in lines:
        text = raw.split('\r')[0].split('#')[0].strip(' \t')
        key, _, value = text.partition('=')
        if key.strip() == 'bootstrap':
            samples = int(value.strip())
            kept.append('')
        else:
            kept.append(raw)
    with tempfile.NamedTemporaryFile('wb', suffix='.txt', delete=False) as handle:
        handle.write('\n'.join(kept).encode('latin-1'))
        name = handle.name
    try:
        opt = ref.read_options(name, extra)
    finally:
        os.unlink(name)
    echo = lines[:-1] if lines and lines[-1] == '' else lines
    opt['echo'] = [line.split('\r')[0] for line in echo]
    opt['bootstrap'] = samples
    return opt


class Capture:
    """Keeps the problem and the final (reported) fit of the inference."""

    def __init__(self):
        self.problem = None
        self.fit = None
        original_problem = ref.Problem
        original_table = ref.print_frequency_table
        capture = self

        class RecordedProblem(original_problem):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, **kwargs)
                capture.problem = self

        def recorded_table(out, problem, loci, fit):
            capture.fit = fit
            original_table(out, problem, loci, fit)

        ref.Problem = RecordedProblem
        ref.print_frequency_table = recorded_table


def sample_problem(problem, rng):
    """One bootstrap sample as a problem of its own: the distinct genotypes in order of first draw."""
    subjects = len(problem.subject_entry)
    position = {}
    genotypes = []
    accepted = 0
    while accepted < problem.N:
        l = int(rng.uniform() * subjects)
        if l >= subjects:
            l = subjects - 1
        entry = problem.subject_entry[l]
        if entry < 0:
            continue
        accepted += 1
        if entry not in position:
            position[entry] = len(genotypes)
            key, _, pairs = problem.genotypes[entry]
            genotypes.append([key, 0.0, pairs])
        genotypes[position[entry]][1] += 1.0
    sample = object.__new__(type(problem))
    sample.L = problem.L
    sample.selected = problem.selected
    sample.haplotypes = problem.haplotypes
    sample.H = problem.H
    sample.N = problem.N
    sample.genotypes = genotypes
    return sample


def bootstrap(out, problem, loci, opt, rng, fit):
    B = opt['bootstrap']
    H = problem.H
    out.append('\nBootstrap calculation : number of samples = %d\n' % B)
    allele_p = list(fit['p'])
    total = [0.0] * H
    square = [0.0] * H
    for b in range(B):
        sample = sample_problem(problem, rng)
        L, f = sample.em(opt, opt['initialize'], allele_p, rng, False, out)
        first = ref.summarise(sample, L, f)
        allele_p = first['p']
        kept = last = first
        lrc = first['L'] - first['L0']
        if opt['maximum_LRC_search'] > 0:
            tol = abs(lrc) * 2.0 * math.log10(opt['criteria'])
            for _ in range(opt['maximum_LRC_search']):
                L, f = sample.em(opt, 2, allele_p, rng, False, out)
                last = ref.summarise(sample, L, f)
                allele_p = last['p']
                if (last['L'] - last['L0']) - lrc > tol:
                    kept = last
                    lrc = last['L'] - last['L0']
        if opt['extra_message']:
            out.append('Bootstrap No. %5d\n' % b)
            out.append('  log10 likelihood assuming no linkage disequilibrium = %13.6e\n' % last['L0'])
            out.append('  Final log10 Likelihood                              = %13.6e\n' % last['L'])
            out.append('  Likelihood Ratio Criteria (LRC)                     = %13.6e\n' % lrc)
        for h in range(H):
            total[h] += kept['f'][h]
            square[h] += kept['f'][h] * kept['f'][h]

    mean = []
    error = []
    for h in range(H):
        S, Q = total[h], square[h]
        if B < 2:
            error.append(float('nan'))
        else:
            V = Q - S * S / B
            error.append(math.sqrt(max(V, 0.0) / (B - 1)))
        mean.append(S / B)
    if B == 1:
        out.append(SINGLE_SAMPLE_WARNING)
    order = ref.heap_sort_index(mean, descending=True)
    rows = next((i for i, h in enumerate(order) if mean[h] < ref.NONZERO), H)
    out.append('\nEstimated haplotype frequency by non-parametric bootstrap : Loci '
               + ''.join(' %d' % (l + 1) for l in problem.selected) + '\n')
    out.append('     No       p  p_boot      SE sum p_boot  haplotype\n')
    sum_p = sum_boot = 0.0
    for i, h in enumerate(order[:rows]):
        sum_p += fit['f'][h]
        sum_boot += mean[h]
        out.append('%7d %7.4f %7.4f %7.4f    %7.4f  ' % (i + 1, fit['f'][h], mean[h], error[h], sum_boot))
        out.append(ref.haplotype_text(problem, loci, problem.haplotypes[h]) + '\n')
    out.append('  Total %7.4f %7.4f\n' % (sum_p, sum_boot))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('-f', required=True, help='option file')
    parser.add_argument('-g', required=True, help='genotype file (original layout)')
    parser.add_argument('-s', type=int, default=5489, help='seed of the random generator')
    parser.add_argument('-v', action='store_true', help='extra output')
    args = parser.parse_args()

    opt = read_options(args.f, args.v)
    capture = Capture()
    out = ['Option data echo\n==========\n']
    out += [line + '\n' for line in opt['echo']]
    out.append('==========\n')
    subjects, loci = ref.read_genotypes(args.g)
    ref.print_summary(out, subjects, loci, opt)
    rng = ref.MersenneTwister(args.s)
    if opt['pairwiseLD']:
        ref.pairwise_ld(out, subjects, loci, opt, rng)
    if opt['haplotype']:
        ref.haplotype_inference(out, subjects, loci, opt, rng)
        if opt['bootstrap'] > 0:
            bootstrap(out, capture.problem, loci, opt, rng, capture.fit)
    out.append('\nExecution successfully ended\n')
    sys.stdout.write(''.join(out))


if __name__ == '__main__':
    main()
