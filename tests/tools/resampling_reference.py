#!/usr/bin/env python3
"""Independent reference for the bootstrap and the permutation test of the association models.

Reads a cohort file and writes, from first principles, what bootstrap_with_penetrance,
bootstrap_with_QTL, permutation_with_penetrance or permutation_with_QTL prints for it, so that
tests/resampling/resampling_reference_test.cpp can compare the program's output byte for byte.

Cohort file: one subject per line, "name code value genotypes...", where code is the case-control
phenotype (0, 1, or -1 for unknown), value the trait value or '*' for none, and each genotype a
normalised token "a/b" with a, b in {0, 1, *} (0 the major allele, a known allele before '*').
'#' starts a comment.

The analysed data are set up as an association driver leaves them for a single target, allele 1
at the first locus: the subjects are packed (with the missing-data threshold), their diplotypes
enumerated, the mode applied; the EM of the model runs from the chosen start (random numbers of
the one MT19937 stream seeded with --seed), then the no-association EM from the same start; the
set keeps the alternative estimate. Then the resampling runs on, with the same stream:

  * bootstrap: per sample, draws l = int(u N) until N_eff used subjects are accepted (draws of
    excluded subjects discarded); the sample's distinct genotypes in order of first draw; both
    hypotheses from one start, restarts from random starts (one start per restart serves both),
    an alternative restart kept only beyond the tolerance |LRC| x 2 log10(criterion);
    T = 2 ln 10 x LRC (0 unless positive), p with 1 degree of freedom; averages, standard errors
    sqrt(max(Q - S S / B, 0) / (B - 1)) (nan with a warning when B = 1), p-values at the average
    and one standard error either side (the case-control one with the mode's degrees of freedom,
    the QTL one with 1), type II error;
  * permutation: per shuffle, one key per used subject, the pool handed out by decreasing key, the
    shuffled subjects packed and enumerated again from scratch, both hypotheses and the restarts;
    p = (shuffles whose statistic max(LRC, 0) reaches the observed one) / P.

Every sum is taken in the order the program documents (a genotype's expected haplotype counts are
normalised by their sum in haplotype index order, frequencies are multiplied by 1/N), so that
the printed digits can be compared.

    python3 tests/tools/resampling_reference.py COHORT --trait penetrance --mode 1 --seed 5 \
        --bootstrap 4 [--restarts R] [--initialize I] [--reject-missing T] [--significance L] [--extra]
    python3 tests/tools/resampling_reference.py COHORT --trait QTL --mode 2 --seed 5 --permutation 10
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from em_reference import MersenneTwister, Problem, heap_sort_index  # noqa: E402

# The option values the EMs read; a caller may set them from its own options.
CRITERION = 1.00001
INITIAL_PENETRANCE = [0.9, 0.9, 0.9]
NONZERO = 0.00005
DEGREES = {0: 0, 1: 1, 2: 1, 3: 2, 4: 1}


# ---------------------------------------------------------------------------------------------
# Chi-square upper tail: the series and continued fraction with their published constants.

def gammln(x):
    tmp = x + 5.5
    tmp -= (x + 0.5) * math.log(tmp)
    ser = 1.000000000190015
    y = x
    for c in (76.18009172947146, -86.50532032941678, 24.01409824083091, -1.231739572450155,
              0.1208650973866179e-2, -0.5395239384953e-5):
        y += 1
        ser += c / y
    return math.log(2.5066282746310005 * ser / x) - tmp


def gammq(a, x):
    assert x >= 0.0 and a > 0.0
    g = gammln(a)
    if x < a + 1.0:
        if x == 0.0:
            return 1.0
        ap = a
        term = total = 1.0 / a
        for _ in range(200):
            ap += 1
            term *= x / ap
            total += term
            if abs(term) < abs(total) * 3e-7:
                return 1.0 - total * math.exp(-x + a * math.log(x) - g)
        raise RuntimeError('series')
    b = x + 1.0 - a
    c = 1.0 / 1e-100
    d = 1.0 / b
    h = d
    for i in range(1, 201):
        an = -i * (i - a)
        b += 2.0
        d = an * d + b
        if abs(d) < 1e-100:
            d = 1e-100
        c = b + an / c
        if abs(c) < 1e-100:
            c = 1e-100
        d = 1.0 / d
        step = d * c
        h *= step
        if abs(step - 1.0) < 3e-7:
            return math.exp(-x + a * math.log(x) - g) * h
    raise RuntimeError('continued fraction')


def chi_p(df, x):
    if x == math.inf and df > 0:  # beyond every quantile
        return 0.0
    return gammq(0.5 * df, 0.5 * x)


def log10(x):
    if x > 0:
        return math.log10(x)
    return -math.inf if x == 0 else math.nan


# ---------------------------------------------------------------------------------------------
# The cohort and its packed problem.

class Subject:
    def __init__(self, name, code, value, row):
        self.name = name
        self.code = code          # case-control phenotype
        self.value = value        # trait value, None when absent
        self.row = row            # [(lo, hi)] per locus, 2 = missing
        self.phenotype = None     # what the analysis reads (code, or 1/-1 for the trait)
        self.entry = -1


def read_cohort(path):
    subjects = []
    with open(path) as handle:
        for line in handle:
            words = line.split('#')[0].split()
            if not words:
                continue
            row = []
            for token in words[3:]:
                lo, hi = [2 if c == '*' else int(c) for c in (token[0], token[2])]
                row.append((lo, hi))
            value = None if words[2] == '*' else float(words[2])
            subjects.append(Subject(words[0], int(words[1]), value, row))
    return subjects


def pack(subjects, threshold):
    """The packed problem of the subjects (their phenotype fields as set); sets each entry."""
    rows = [(s.name, s.phenotype, s.row) for s in subjects]
    L = len(subjects[0].row)
    problem = Problem(rows, None, list(range(L)), threshold, [])
    problem.index_haplotypes()
    for s, entry in zip(subjects, problem.subject_entry):
        s.entry = entry
    problem.unknown = sum(1 for s in subjects if s.entry >= 0 and s.phenotype < 0)
    return problem


def members(pairs):
    return sorted({h for pair in pairs for h in pair})


def pair_class(mode, first, second):
    if mode == 0:
        return 0
    if mode == 1:
        return 1 if first or second else 0
    if mode == 2:
        return 1 if first and second else 0
    if mode == 3:
        return int(first) + int(second)
    return 1 if first != second else 0


class Model:
    """One inference problem of the trait model: genotypes [key, count, pairs], their classes."""

    def __init__(self, trait, problem, subjects, mode, pattern, mask):
        self.trait = trait
        self.problem = problem
        self.subjects = subjects          # the record the EM reads (QTL)
        self.origin = 0.0                 # the QTL means are held as deviations from it
        self.H = problem.H
        self.inverse_subjects = 1.0 / problem.N
        self.inverse_phenotyped = 1.0 / (problem.N - problem.unknown) if problem.N > problem.unknown else math.inf
        self.unknown = problem.unknown
        flag = [(code & mask) == pattern for code in problem.haplotypes]
        self.flags = [[(flag[a], flag[b]) for a, b in g[2]] for g in problem.genotypes]
        self.members = [members(g[2]) for g in problem.genotypes]
        self.set_mode(mode)
        self.mode = mode

    def set_mode(self, mode):
        self.applied = mode
        self.classes = [[pair_class(mode, a, b) for a, b in flags] for flags in self.flags]

    # -- shared pieces --
    def add_expected(self, g, weight, work, nxt):
        S = 0.0
        for h in self.members[g]:
            S += work[h]
        if S > 0.0:
            for h in self.members[g]:
                nxt[h] += weight * work[h] / S
                work[h] = 0.0
        else:
            for h in range(self.H):
                nxt[h] += weight * work[h] / S if S != 0 else math.nan
            for h in self.members[g]:
                work[h] = 0.0

    def iterate(self, start, L0):
        eps = math.log10(CRITERION)
        current = list(start)
        if eps >= 100.0:  # no step: the start is the result
            return L0, current
        while True:
            nxt = self.step(current)
            L1 = self.likelihood(nxt)
            going = abs(L1 - L0) > eps
            L0 = L1
            current = nxt
            if not going:
                break
        return L0, current

    # -- case-control --
    def factor(self, phenotype):
        if phenotype == 1:
            return self.penetrance
        if phenotype == 0:
            return self.non_penetrance
        return [1.0, 1.0, 1.0]

    def penetrance_likelihood(self, f):
        total = 0.0
        for g, (key, count, pairs) in enumerate(self.problem.genotypes):
            v = self.factor(key[4])
            p = 0.0
            for (a, b), c in zip(pairs, self.classes[g]):
                w = f[a] * f[a] if a == b else 2.0 * f[a] * f[b]
                p += w * v[c]
            total += count * log10(p)
        return total

    def penetrance_step(self, f):
        nxt = [0.0] * self.H
        work = [0.0] * self.H
        T = [[0.0, 0.0] for _ in range(3)]
        for g, (key, count, pairs) in enumerate(self.problem.genotypes):
            v = self.factor(key[4])
            G = [0.0, 0.0, 0.0]
            for (a, b), c in zip(pairs, self.classes[g]):
                p = f[a] * f[b] * v[c]
                work[a] += p
                work[b] += p
                G[c] += p
            self.add_expected(g, count, work, nxt)
            if key[4] in (0, 1):
                Z = G[0] + G[1] + G[2]
                for k in range(3):
                    T[k][key[4]] += count * G[k] / Z
        for k in range(3):
            n = T[k][0] + T[k][1]
            self.penetrance[k] = 0.0 if n == 0.0 else T[k][1] / n
            self.non_penetrance[k] = 1.0 - self.penetrance[k]
        return [x * self.inverse_subjects for x in nxt]

    # -- QTL --
    def constant(self):
        values = {s.value for s in self.subjects if s.phenotype >= 0 and s.entry >= 0}
        return len(values) < 2

    def density(self, x, constant):
        third = self.mode == 3
        if constant:
            return [1.0, 1.0, 1.0 if third else 0.0]

        x = x - self.origin

        def n(m):
            deviation = x - m
            return math.exp(-(deviation * deviation) / (2.0 * self.sigma * self.sigma)) / (
                math.sqrt(6.283185307179586) * self.sigma)
        return [n(self.mean[0]), n(self.mean[1]), n(self.mean[2]) if third else 0.0]

    def QTL_likelihood(self, f):
        constant = self.constant()
        total = 0.0
        for s in self.subjects:
            if s.phenotype < 0 or s.entry < 0:
                continue
            d = self.density(s.value, constant)
            key, _, pairs = self.problem.genotypes[s.entry]
            p = 0.0
            for (a, b), c in zip(pairs, self.classes[s.entry]):
                w = f[a] * f[a] if a == b else 2.0 * f[a] * f[b]
                p += w * d[c]
            total += log10(p)
        if self.unknown > 0:
            for key, count, pairs in self.problem.genotypes:
                if key[4] >= 0:
                    continue
                p = 0.0
                for a, b in pairs:
                    p += f[a] * f[a] if a == b else 2.0 * f[a] * f[b]
                total += count * log10(p)
        return total

    def centre(self):
        """The values the fit uses (used subjects with a value; the others carry no measurement),
        in two passes: their average, the mean deviation from it (the centre is the sum of the
        two) and the sum of squared deviations from the centre."""
        values = [s.value for s in self.subjects if s.phenotype >= 0 and s.entry >= 0]
        n = len(values)
        if n == 0:
            return 0.0, 0.0, 0.0, 0
        total = 0.0
        for x in values:
            total += x
        average = total / n
        deviation_sum = square = 0.0
        for x in values:
            d = x - average
            deviation_sum += d
            square += d * d
        return average, deviation_sum / n, square - deviation_sum * deviation_sum / n, n

    def QTL_step(self, f):
        constant = self.constant()
        nxt = [0.0] * self.H
        work = [0.0] * self.H
        A = [0.0] * 3
        B = [0.0] * 3
        C = [0.0] * 3
        for s in self.subjects:
            if s.phenotype < 0 or s.entry < 0:
                continue
            x = s.value - self.origin
            d = self.density(s.value, constant)
            _, _, pairs = self.problem.genotypes[s.entry]
            V = [0.0] * 3
            W = [0.0] * 3
            for (a, b), c in zip(pairs, self.classes[s.entry]):
                v = f[a] * f[b]
                weight = v * d[c]
                work[a] += weight
                work[b] += weight
                for k in range(3):
                    W[k] += v * d[k]
                V[c] += weight
            for k in range(3):
                if W[k] == 0.0:
                    continue
                r = V[k] / W[k]
                deviation = x - self.mean[k]
                A[k] += r
                B[k] += r * x
                C[k] += r * (deviation * deviation)
            self.add_expected(s.entry, 1.0, work, nxt)
        if self.unknown > 0:
            for g, (key, count, pairs) in enumerate(self.problem.genotypes):
                if key[4] >= 0:
                    continue
                for a, b in pairs:
                    p = f[a] * f[b]
                    work[a] += p
                    work[b] += p
                self.add_expected(g, count, work, nxt)
        for k in range(3):
            if A[k] == 0.0:
                self.mean[k] = 0.0
                self.class_sigma[k] = 0.0
            else:
                self.mean[k] = B[k] / A[k]
                self.class_sigma[k] = 0.0 if constant else math.sqrt(C[k] / A[k])
        self.sigma = 0.0 if constant else math.sqrt((C[0] + C[1] + C[2]) * self.inverse_phenotyped)
        return [x * self.inverse_subjects for x in nxt]

    # -- the model in force --
    def likelihood(self, f):
        return self.penetrance_likelihood(f) if self.trait == 'penetrance' else self.QTL_likelihood(f)

    def step(self, f):
        return self.penetrance_step(f) if self.trait == 'penetrance' else self.QTL_step(f)

    def EM(self, start):
        """EM from `start` under the mode applied last; returns (L, f, kept parameters)."""
        if self.trait == 'penetrance':
            self.penetrance = list(INITIAL_PENETRANCE)
            self.non_penetrance = [1.0 - q for q in INITIAL_PENETRANCE]
        else:
            average, deviation_mean, square, n = self.centre()
            constant = self.constant()
            sigma = math.sqrt(max(square, 0.0) / n) if n > 0 else float("nan")
            # The means are held from 0, or from the average when the values lie more than 1024
            # standard deviations from zero.
            self.origin = average if not constant and abs(average) > 1024.0 * sigma else 0.0
            self.mean = [(average - self.origin) + deviation_mean] * 3
            self.class_sigma = [0.0] * 3
            self.sigma = 0.0 if constant else sigma
        L, f = self.iterate(start, self.likelihood(start))
        if self.trait == 'penetrance':
            kept = list(self.penetrance)
        else:
            kept = [self.origin + m for m in self.mean] + [self.sigma] + list(self.class_sigma)
        return L, f, kept


def initial(problem, method, allele_frequency, rng):
    H = problem.H
    if method == 1:
        return problem.product_frequencies(allele_frequency)
    if method == 2:
        values = [rng.uniform() for _ in range(H)]
        total = 0.0
        for v in values:
            total += v
        return [v / total for v in values]
    return [1.0 / H] * H


def fit_pair(model, mode, start):
    """Alternative then no-association EM from one start."""
    model.set_mode(mode)
    L1, f1, kept = model.EM(start)
    model.set_mode(0)
    L0, _, _ = model.EM(start)
    return L1, f1, kept, L0


def search(model, mode, problem, method, allele_frequency, rng, restarts):
    """The first pair and the restarts; returns (LRC, kept frequencies, kept parameters, last L1, last L0)."""
    start = initial(problem, method, allele_frequency, rng)
    L1, f, kept, L0 = fit_pair(model, mode, start)
    lrc = L1 - L0
    last1, last0 = L1, L0
    if restarts > 0:
        A, N0 = L1, L0
        tol = abs(lrc) * 2.0 * math.log10(CRITERION)
        for _ in range(restarts):
            start = initial(problem, 2, allele_frequency, rng)
            last1, fr, kr, last0 = fit_pair(model, mode, start)
            if last1 - A > tol:
                A, f, kept = last1, fr, kr
            if last0 - N0 > tol:
                N0 = last0
        lrc = A - N0
    return lrc, f, kept, last1, last0


def set_phenotypes(subjects, trait):
    for s in subjects:
        if trait == 'penetrance':
            s.phenotype = s.code
        else:
            s.phenotype = 1 if s.value is not None else -1
            if s.value is None:
                s.value = 0.0  # what the reader leaves for a subject without a value


def input_allele_frequencies(subjects):
    L = len(subjects[0].row)
    result = []
    for j in range(L):
        counts = [0, 0]
        for s in subjects:
            for allele in s.row[j]:
                if allele < 2:
                    counts[allele] += 1
        result.append(counts[0] / (counts[0] + counts[1]))
    return result


def haplotype_text(problem, code):
    return ''.join('AG'[code >> (problem.L - 1 - j) & 1] for j in range(problem.L))


# ---------------------------------------------------------------------------------------------

def bootstrap(out, args, subjects, problem, real_f, real_kept, allele_p, rng):
    """The bootstrap of the association test; args carries the settings (trait, mode, pattern,
    mask, bootstrap, restarts, initialize, significance, extra) and text, the haplotype text."""
    B = args.bootstrap
    H = problem.H
    mode = args.mode
    C = 2.0 * math.log(10.0)
    out.append('\nBootstrap calculation : number of samples = %d\n' % B)
    P = len(real_kept)
    f_sum = [0.0] * H
    f_square = [0.0] * H
    k_sum = [0.0] * P
    k_square = [0.0] * P
    t_sum = t_square = 0.0
    not_rejecting = 0
    N = len(subjects)
    for b in range(B):
        drawn = []
        while len(drawn) < problem.N:
            l = int(rng.uniform() * N)
            if l >= N:
                l = N - 1
            if subjects[l].entry >= 0:
                drawn.append(subjects[l])
        # The sample's genotypes in order of first draw, with the diplotype lists of the real data.
        position = {}
        genotypes = []
        sample_subjects = []
        for s in drawn:
            if s.entry not in position:
                position[s.entry] = len(genotypes)
                key, _, pairs = problem.genotypes[s.entry]
                genotypes.append([key, 0.0, pairs])
            genotypes[position[s.entry]][1] += 1.0
            copy = Subject(s.name, s.code, s.value, s.row)
            copy.phenotype = s.phenotype
            copy.entry = position[s.entry]
            sample_subjects.append(copy)
        sample = object.__new__(Problem)
        sample.L, sample.haplotypes, sample.H, sample.N = problem.L, problem.haplotypes, H, problem.N
        sample.genotypes = genotypes
        sample.unknown = sum(1 for s in sample_subjects if s.phenotype < 0)
        model = Model(args.trait, sample, sample_subjects, mode, args.pattern, args.mask)
        lrc, kept_f, kept, last1, last0 = search(model, mode, sample, args.initialize, allele_p, rng, args.restarts)
        T = C * lrc
        if not T > 0.0:
            T = 0.0
        p = chi_p(1, T)
        if p >= args.significance:
            not_rejecting += 1
        if args.extra:
            out.append('Bootstrap No. %5d\n' % b)
            out.append('  log10 likelihood assuming no association = %13.6e\n' % last0)
            out.append('  Final log10 Likelihood                   = %13.6e\n' % last1)
            out.append('  Likelihood Ratio Criteria (LRC)          = %13.6e\n' % lrc)
            if args.trait == 'penetrance':
                out.append('  Penetrance for no target haplotype       = %7.4f\n' % kept[0])
                out.append('  Penetrance for one target haplotype      = %7.4f\n' % kept[1])
                out.append('  Penetrance for two target haplotype      = %7.4f\n' % kept[2])
            else:
                out.append('  Mu for no target haplotype               = %7.4f\n' % kept[0])
                out.append('  Mu for 1 target haplotype                = %7.4f\n' % kept[1])
                out.append('  Mu for 2 target haplotypes               = %7.4f\n' % kept[2])
            out.append('  Statistic for chi-square test by LRC     = %.4f\n' % T)
            out.append('                   degree_of_freedom       = 1\n')
            out.append('                             p_value       = %.4e\n' % p)
        for h in range(H):
            f_sum[h] += kept_f[h]
            f_square[h] += kept_f[h] * kept_f[h]
        for k in range(P):
            k_sum[k] += kept[k]
            k_square[k] += kept[k] * kept[k]
        t_sum += T
        t_square += T * T

    def error(S, Q):
        if B < 2:
            return math.nan
        V = Q - S * S / B
        return math.sqrt(max(V, 0.0) / (B - 1))

    f_mean = [f_sum[h] / B for h in range(H)]
    f_error = [error(f_sum[h], f_square[h]) for h in range(H)]
    k_mean = [k_sum[k] / B for k in range(P)]
    k_error = [error(k_sum[k], k_square[k]) for k in range(P)]
    M = t_sum / B
    SE = error(t_sum, t_square)
    df = DEGREES[mode] if args.trait == 'penetrance' else 1
    P_M = chi_p(df, M)
    if math.isnan(SE):
        lower = upper = P_lower = P_upper = math.nan
    else:
        lower = M - SE
        if not lower > 0.0:
            lower = 0.0
        upper = M + SE
        P_lower = chi_p(df, lower)
        P_upper = chi_p(df, upper)
    if B == 1:
        out.append('$$$ A standard error needs at least 2 bootstrap samples; with 1 sample it is not defined '
                   'and is printed as nan.\n')

    order = heap_sort_index(f_mean, descending=True)
    rows = next((i for i, h in enumerate(order) if f_mean[h] < NONZERO), H)
    out.append('\nEstimated haplotype frequency by non-parametric bootstrap : Loci '
               + ''.join(' %d' % (j + 1) for j in problem.selected) + '\n')
    out.append('     No       p  p_boot      SE sum p_boot  haplotype\n')
    sum_p = sum_boot = 0.0
    for i, h in enumerate(order[:rows]):
        sum_p += real_f[h]
        sum_boot += f_mean[h]
        out.append('%7d %7.4f %7.4f %7.4f    %7.4f  %s\n' % (i + 1, real_f[h], f_mean[h], f_error[h], sum_boot,
                                                            args.text(problem.haplotypes[h])))
    out.append('  Total %7.4f %7.4f\n' % (sum_p, sum_boot))

    row = lambda label, k, real: out.append('  %s %10.4f %10.4f %10.4f\n' % (label, real, k_mean[k], k_error[k]))
    if args.trait == 'penetrance':
        out.append('\nEstimated penetrance by non-parametric bootstrap\n')
        out.append('                        estimated    average         SE\n')
        if mode == 3:
            row('no target haplotype ', 0, real_kept[0])
            row('1 target haplotype  ', 1, real_kept[1])
            row('2 target haplotypes ', 2, real_kept[2])
        else:
            row('target haplotype    ', 1, real_kept[1])
            row('the other haplotypes', 0, real_kept[0])
    else:
        out.append('\nEstimated QTL parameters by non-parametric bootstrap\n')
        out.append('                        estimated    average         SE\n')
        if mode == 3:
            for label, k in (('mean with no target ', 0), ('mean with 1 target  ', 1), ('mean with 2 targets ', 2),
                             ('sigma               ', 3), ('sigma with no target', 4), ('sigma with 1 target ', 5),
                             ('sigma with 2 targets', 6)):
                row(label, k, real_kept[k])
        else:
            for label, k in (('mean+               ', 1), ('mean-               ', 0), ('sigma               ', 3),
                             ('sigma+              ', 5), ('sigma-              ', 4)):
                row(label, k, real_kept[k])
    out.append('\nStatistic for chi-square test by bootstrap\n')
    out.append('                          average         SE average-SE average+SE\n')
    out.append('  statistics           %10.4f %10.4f %10.4f %10.4f\n' % (M, SE, lower, upper))
    out.append('  p_value              %10.4e            %10.4e %10.4e\n' % (P_M, P_lower, P_upper))
    out.append('\n  typeII error by bootstrap sampling = %7.4f (significance level = %7.4f)\n'
               % (not_rejecting / B, args.significance))


def permutation(out, args, subjects, problem, observed, source_allele_p, rng):
    """The permutation test; args carries the settings (trait, mode, pattern, mask, permutation,
    restarts, initialize, reject_missing). Returns the p-value."""
    P = args.permutation
    out.append('\nPermutation test : number of samples = %d\n' % P)
    used = [s for s in subjects if s.entry >= 0]
    pool = [(s.phenotype, s.value) for s in used]
    count = 0
    for _ in range(P):
        keys = [rng.uniform() for _ in used]
        order = heap_sort_index(keys, descending=True)
        shuffled = []
        for e, s in enumerate(used):
            copy = Subject(s.name, s.code, s.value, s.row)
            copy.phenotype, value = pool[order[e]]
            if args.trait == 'QTL':
                copy.value = value
            shuffled.append(copy)
        # Packed and enumerated again from the shuffled subjects.
        shuffled_problem = pack(shuffled, args.reject_missing)
        model = Model(args.trait, shuffled_problem, shuffled, args.mode, args.pattern, args.mask)
        lrc, _, _, _, _ = search(model, args.mode, problem, args.initialize, source_allele_p, rng, args.restarts)
        if (lrc if lrc > 0.0 else 0.0) >= (observed if observed > 0.0 else 0.0):  # ties count
            count += 1
    out.append('                             p_value = %.4e\n' % (count / P))
    return count / P


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('cohort')
    parser.add_argument('--trait', choices=['penetrance', 'QTL'], required=True)
    parser.add_argument('--mode', type=int, required=True)
    parser.add_argument('--seed', type=int, required=True)
    parser.add_argument('--initialize', type=int, default=0)
    parser.add_argument('--restarts', type=int, default=0)
    parser.add_argument('--reject-missing', type=int, default=0)
    parser.add_argument('--significance', type=float, default=0.05)
    parser.add_argument('--bootstrap', type=int, default=0)
    parser.add_argument('--permutation', type=int, default=0)
    parser.add_argument('--extra', action='store_true')
    args = parser.parse_args()

    subjects = read_cohort(args.cohort)
    set_phenotypes(subjects, args.trait)
    rng = MersenneTwister(args.seed)
    problem = pack(subjects, args.reject_missing)
    # The target: allele 1 at the first locus.
    args.pattern = args.mask = 1 << (problem.L - 1)
    args.text = lambda code: haplotype_text(problem, code)
    allele_p = input_allele_frequencies(subjects)

    # The analysis of the real data, as the driver leaves it.
    model = Model(args.trait, problem, subjects, args.mode, args.pattern, args.mask)
    start = initial(problem, args.initialize, allele_p, rng)
    L1, real_f, real_kept, L0 = fit_pair(model, args.mode, start)

    out = []
    if args.bootstrap > 0:
        bootstrap(out, args, subjects, problem, real_f, real_kept, allele_p, rng)
    if args.permutation > 0:
        permutation(out, args, subjects, problem, L1 - L0, allele_p, rng)
    sys.stdout.write(''.join(out))


if __name__ == '__main__':
    main()
