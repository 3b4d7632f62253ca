#!/usr/bin/env python3
"""Independent reference for the haplotype inference and pairwise LD reports.

Reads an option file and a genotype file ("original" layout) and writes, from first principles,
the whole report haplotrait is expected to print for the analyses used by the end-to-end cases:
the option echo, the genotype summary, the pairwise LD table and the haplotype inference (EM from
the chosen start, no-LD model, LRC with its chi-square p-value, restarts from random frequencies
with the MT19937 stream, allele table, frequency table and diplotype configurations).

Everything is recomputed here in plain Python 3 (no numpy) with the update, stopping rule and
summation order the program documents, so the output can be compared byte for byte:

    python3 tests/tools/em_reference.py -f options.txt -g genotype.txt [-s SEED] [-v] > expected.out

Only the option keywords used by the haplotype and LD cases are understood; any other keyword
stops the script, so it is never silently used for reports it does not model.
"""

import argparse
import math
import sys

MAX_LOCI = 32
NONZERO = 0.00005


# ---------------------------------------------------------------------------------------------
# Random numbers: the reference MT19937 (init_genrand, genrand_int32), uniform on (0, 1) as
# (k + 0.5) / 2^32.

class MersenneTwister:
    N, M = 624, 397

    def __init__(self, seed):
        self.mt = [0] * self.N
        self.mt[0] = seed & 0xFFFFFFFF
        for i in range(1, self.N):
            prev = self.mt[i - 1]
            self.mt[i] = (1812433253 * (prev ^ (prev >> 30)) + i) & 0xFFFFFFFF
        self.index = self.N

    def genrand_int32(self):
        if self.index >= self.N:
            mt = self.mt
            for k in range(self.N):
                y = (mt[k] & 0x80000000) | (mt[(k + 1) % self.N] & 0x7FFFFFFF)
                value = mt[(k + self.M) % self.N] ^ (y >> 1)
                if y & 1:
                    value ^= 0x9908B0DF
                mt[k] = value
            self.index = 0
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & 0xFFFFFFFF

    def uniform(self):
        return (self.genrand_int32() + 0.5) / 4294967296.0


# ---------------------------------------------------------------------------------------------
# Chi-square upper tail through the regularised incomplete gamma function Q(a, x).

def gamma_q(a, x):
    if x <= 0.0:
        return 1.0
    gln = math.lgamma(a)
    if x < a + 1.0:
        # series for P(a, x)
        term = 1.0 / a
        total = term
        ap = a
        for _ in range(10000):
            ap += 1.0
            term *= x / ap
            total += term
            if abs(term) < abs(total) * 1e-16:
                break
        return 1.0 - total * math.exp(-x + a * math.log(x) - gln)
    # continued fraction for Q(a, x) (modified Lentz)
    tiny = 1e-300
    b = x + 1.0 - a
    c = 1.0 / tiny
    d = 1.0 / b
    h = d
    for i in range(1, 10000):
        an = -i * (i - a)
        b += 2.0
        d = an * d + b
        if abs(d) < tiny:
            d = tiny
        c = b + an / c
        if abs(c) < tiny:
            c = tiny
        d = 1.0 / d
        delta = d * c
        h *= delta
        if abs(delta - 1.0) < 1e-16:
            break
    return math.exp(-x + a * math.log(x) - gln) * h


def chi_square_p(df, x):
    if x == math.inf and df > 0:  # beyond every quantile
        return 0.0
    return gamma_q(0.5 * df, 0.5 * x)


# ---------------------------------------------------------------------------------------------
# Index heap sort: the order of ties is printed, so the procedure is followed step by step.

def heap_sort_index(keys, descending):
    n = len(keys)
    index = list(range(n))
    if n < 2:
        return index
    ra = [None] + index  # positions 1..n

    def after(x, y):  # x is the larger element in heap order
        return keys[y] > keys[x] if descending else keys[x] > keys[y]

    l = n // 2 + 1
    ir = n
    while True:
        if l > 1:
            l -= 1
            t = ra[l]
        else:
            t = ra[ir]
            ra[ir] = ra[1]
            ir -= 1
            if ir == 1:
                ra[1] = t
                break
        i = l
        j = l + l
        while j <= ir:
            if j < ir and after(ra[j + 1], ra[j]):
                j += 1
            if after(ra[j], t):
                ra[i] = ra[j]
                i = j
                j <<= 1
            else:
                j = ir + 1
        ra[i] = t
    return ra[1:]


# ---------------------------------------------------------------------------------------------
# Option file (the keywords of the haplotype and LD cases only).

def read_options(path, extra):
    opt = {
        'haplotype': False, 'pairwiseLD': False, 'select_loci': None, 'SNP_rejection': 0.0,
        'reject_missing': 0, 'initialize': 0, 'criteria': 1.00001, 'maximum_LRC_search': 0,
        'LRC_search_detail': 0, 'diplotype_output': False, 'extra_message': extra, 'echo': [],
    }
    with open(path, 'rb') as handle:
        lines = handle.read().decode('latin-1').split('\n')
    if lines and lines[-1] == '':
        lines.pop()
    for raw in lines:
        line = raw.split('\r')[0]
        opt['echo'].append(line)
        text = line.split('#')[0].strip(' \t')
        if not text:
            continue
        key, _, value = text.partition('=')
        key = key.strip()
        value = value.strip()
        if key == 'haplotype':
            opt['haplotype'] = True
        elif key == 'pairwiseLD':
            opt['pairwiseLD'] = True
        elif key == 'select_loci':
            opt['select_loci'] = [int(v) for v in value.split(',')]
        elif key == 'SNP_rejection':
            opt['SNP_rejection'] = float(value)
        elif key == 'reject_missing':
            opt['reject_missing'] = int(value)
        elif key == 'initialize':
            opt['initialize'] = {'uniform': 0, 'equilibrium': 1, 'random': 2}[value]
        elif key == 'EM_iteration_criteria':
            opt['criteria'] = 1.0 + float(value)
        elif key == 'maximum_LRC_search':
            parts = [int(v) for v in value.split(',')]
            opt['maximum_LRC_search'] = parts[0]
            if len(parts) > 1:
                opt['LRC_search_detail'] = parts[1]
        elif key == 'diplotype_output':
            opt['diplotype_output'] = True
        elif key == 'extra_message':
            opt['extra_message'] = True
        else:
            sys.exit('em_reference.py: option not modelled here: ' + line)
    return opt


# ---------------------------------------------------------------------------------------------
# Genotype file ("original" layout) and its summary.

class Locus:
    def __init__(self):
        self.names = []
        self.total = [0, 0]
        self.missing = 0
        self.genotype_total = [0, 0, 0]
        self.p = 0.0


def read_genotypes(path):
    subjects = []  # (name, phenotype, [(code, code)])
    loci = None
    with open(path, 'rb') as handle:
        lines = handle.read().decode('latin-1').split('\n')
    for raw in lines:
        line = raw.split('#')[0].split('\r')[0]
        columns = line.split()
        if not columns:
            continue
        if loci is None:
            loci = [Locus() for _ in range(len(columns) - 2)]
        name = columns[0][:10]
        phenotype = {'0': 0, '1': 1}.get(columns[1], -1)
        row = []
        for j, column in enumerate(columns[2:]):
            first, slash, second = column.partition('/')
            if not slash:
                second = first
            codes = []
            for allele in (first or '*', second or '*'):
                if allele == '*':
                    loci[j].missing += 1
                    codes.append(2)
                    continue
                if allele not in loci[j].names:
                    loci[j].names.append(allele)
                code = loci[j].names.index(allele)
                loci[j].total[code] += 1
                codes.append(code)
            row.append(codes)
        subjects.append((name, phenotype, row))
    # Allele 0 becomes the major allele; the smaller code goes to the low half.
    for j, locus in enumerate(loci):
        if len(locus.names) == 1:
            locus.names.append('   ')
        if locus.total[0] < locus.total[1]:
            locus.total.reverse()
            locus.names.reverse()
            for _, _, row in subjects:
                row[j] = [{0: 1, 1: 0, 2: 2}[c] for c in row[j]]
    for _, _, row in subjects:
        for j in range(len(loci)):
            row[j] = sorted(row[j])
    return subjects, loci


def print_summary(out, subjects, loci, opt):
    any_missing = 0
    for i, (name, _, row) in enumerate(subjects):
        missing_loci = missing_alleles = 0
        for j, (lo, hi) in enumerate(row):
            if lo == 2:
                missing_loci += 1
                missing_alleles += 2
            elif hi == 2:
                missing_loci += 1
                missing_alleles += 1
            else:
                loci[j].genotype_total[lo + hi] += 1
        if missing_loci:
            if not any_missing:
                out.append('\nMissing data in genotype file\n')
                out.append('  subject No  subject name  number of loci  number of alleles\n')
            any_missing += 1
            out.append('  %10d    %10s  %14d  %17d' % (i + 1, name, missing_loci, missing_alleles))
            rejected = opt['reject_missing'] >= 1 and missing_loci >= opt['reject_missing']
            out.append(' : may be rejected\n' if rejected else '\n')
    if any_missing:
        out.append('Number of subjects which have missing data is %d\n' % any_missing)

    out.append('\nNumber of subjects = %d, number of loci = %d in genotype file\n\n' % (len(subjects), len(loci)))
    out.append('Alleles for each locus\n')
    out.append('               Major allele          Minor allele        Missing\n')
    out.append('  locus    name count frequency  name count frequency  name count   total\n')
    for j, locus in enumerate(loci):
        c0, c1 = locus.total
        locus.p = c0 / (c0 + c1)
        out.append('%7d   %5s %5d %9.4f %5s %5d %9.4f %5s %5d %7d\n' % (
            j + 1, locus.names[0], c0, locus.p, locus.names[1], c1, 1 - locus.p, '*', locus.missing,
            c0 + c1 + locus.missing))
    out.append('Polymorphism parameters for each locus\n')
    out.append('  locus         PIC  heterozygosity  variance  statistics for HWE    p-value\n')
    for j, locus in enumerate(loci):
        k = 2 if locus.total[1] > 0 else 1
        freqs = [locus.p, 1 - locus.p][:k]
        n = locus.total[0] + locus.total[1]
        s2 = sum(x * x for x in freqs)
        s3 = sum(x * x * x for x in freqs)
        pic = 1 - s2 - sum(2 * freqs[a] ** 2 * freqs[b] ** 2 for a in range(k) for b in range(a + 1, k))
        het = n * (1 - s2) / (n - 1)
        var = 2 * (s2 + 2 * (n - 2) * s3 + (3 - 2 * n) * s2 * s2) / (n * (n - 1))
        a, b, c = locus.genotype_total
        if b == 0 and c == 0:
            hwe = 0.0
        else:
            e = b / 2
            g = e * e - a * c
            hwe = (a + b + c) * g * g / ((a + e) ** 2 * (c + e) ** 2)
        out.append('%7d   %9.4f %15.4f %9.2e %19.4f  %9.2e\n' % (j + 1, pic, het, var, hwe, chi_square_p(1, hwe)))
    out.append('Genotype counts for each locus\n')
    out.append('  locus    genotype count    genotype count    genotype count  total\n')
    for j, locus in enumerate(loci):
        n0, n1 = locus.names
        counts = locus.genotype_total
        if locus.total[1] == 0:
            out.append('%7d %11s %5d                                      %5d\n' % (j + 1, n0 + '/' + n0, counts[0],
                                                                                 sum(counts)))
        else:
            out.append('%7d %11s %5d %11s %5d %11s %5d  %5d\n' % (
                j + 1, n0 + '/' + n0, counts[0], n0 + '/' + n1, counts[1], n1 + '/' + n1, counts[2], sum(counts)))
    if opt['extra_message']:
        out.append('\nGenotype for each subject\n')
        out.append('  subject name   genotype\n')
        for name, _, row in subjects:
            out.append('  %12s  ' % name)
            for j, (lo, hi) in enumerate(row):
                text = lambda c: '*' if c == 2 else loci[j].names[c]
                out.append(' %s/%s' % (text(lo), text(hi)))
            out.append('\n')


# ---------------------------------------------------------------------------------------------
# The inference problem: packing, completions, phases, possible haplotypes.

class Problem:
    def __init__(self, subjects, loci, selected, threshold, out):
        self.L = len(selected)
        self.selected = selected
        self.genotypes = []  # [words, count, pairs]
        self.subject_entry = []
        excluded = 0
        keys = {}
        for i, (name, phenotype, row) in enumerate(subjects):
            low = high = miss = dmiss = 0
            n = 0
            for j in selected:
                lo, hi = row[j]
                low = (low << 1) | (0 if lo == 2 else lo)
                high = (high << 1) | (0 if hi == 2 else hi)
                miss <<= 1
                dmiss <<= 1
                if lo == 2:
                    miss |= 1
                    dmiss |= 1
                    n += 1
                elif hi == 2:
                    miss |= 1
                    n += 1
            if threshold != 0 and n >= threshold and n >= 1:
                out.append('Subject No %5d, %s (%d missing data loci) is not used for inference\n' % (i + 1, name, n))
                self.subject_entry.append(-1)
                excluded += 1
                continue
            key = (low, high, miss, dmiss, phenotype)
            if key not in keys:
                keys[key] = len(self.genotypes)
                self.genotypes.append([key, 0.0, []])
            self.genotypes[keys[key]][1] += 1.0
            self.subject_entry.append(keys[key])
        self.N = len(subjects) - excluded
        for entry in self.genotypes:
            entry[2] = self.enumerate(entry[0])

    def enumerate(self, key):
        low, high, miss, dmiss, _ = key
        bits = [b for b in range(self.L) if miss >> b & 1]
        maxima = [2 if dmiss >> b & 1 else 1 for b in bits]
        digits = [0] * len(bits)
        pairs = []
        while True:
            lo, hi = low, high
            for b, d in zip(bits, digits):
                if d >= 1:
                    hi |= 1 << b
                if d == 2:
                    lo |= 1 << b
            het = lo ^ hi
            base = lo & hi
            if het == 0:
                pairs.append((base, base))
            else:
                h = [b for b in range(self.L) if het >> b & 1]
                for u in range(2 ** (len(h) - 1)):
                    first = base
                    for j in range(len(h) - 1):
                        if u >> j & 1:
                            first |= 1 << h[j]
                    pairs.append((first, first ^ het))
            # odometer: the lowest missing bit turns fastest
            k = 0
            while k < len(bits):
                digits[k] += 1
                if digits[k] <= maxima[k]:
                    break
                digits[k] = 0
                k += 1
            if k == len(bits):
                return pairs

    def index_haplotypes(self, all_four=False):
        if all_four:
            self.haplotypes = [0, 1, 2, 3]
        else:
            self.haplotypes = sorted({code for g in self.genotypes for pair in g[2] for code in pair})
        position = {code: i for i, code in enumerate(self.haplotypes)}
        for g in self.genotypes:
            g[2] = [(position[a], position[b]) for a, b in g[2]]
        self.H = len(self.haplotypes)

    # --- the frequency-only model ---
    def likelihood(self, f):
        total = 0.0
        for _, count, pairs in self.genotypes:
            p = 0.0
            for a, b in pairs:
                p += f[a] * f[a] if a == b else 2.0 * f[a] * f[b]
            total += count * (math.log10(p) if p > 0 else -math.inf)
        return total

    def step(self, f):
        out = [0.0] * self.H
        for _, count, pairs in self.genotypes:
            work = [0.0] * self.H
            for a, b in pairs:
                product = f[a] * f[b]
                work[a] += product
                work[b] += product
            s = 0.0
            for h in range(self.H):
                s += work[h]
            for h in range(self.H):
                out[h] += count * work[h] / s
        inverse = 1.0 / self.N
        return [x * inverse for x in out]

    def product_frequencies(self, p):
        result = []
        for code in self.haplotypes:
            value = 1.0
            for j in range(self.L):
                value *= 1.0 - p[j] if code >> (self.L - 1 - j) & 1 else p[j]
            result.append(value)
        return result

    def initial(self, method, allele_frequency, rng):
        if method == 1:
            return self.product_frequencies(allele_frequency)
        if method == 2:
            values = [rng.uniform() for _ in range(self.H)]
            total = 0.0
            for v in values:
                total += v
            return [v / total for v in values]
        return [1.0 / self.H] * self.H

    def em(self, opt, method, allele_frequency, rng, report, out):
        eps = math.log10(opt['criteria'])
        f = self.initial(method, allele_frequency, rng)
        L0 = self.likelihood(f)
        if report:
            out.append('Initial log10 likelihood                            = %13.6e\n' % L0)
        iterations = 0
        result = L0
        if not eps >= 100.0:
            while True:
                g = self.step(f)
                L1 = self.likelihood(g)
                iterations += 1
                if report and opt['extra_message']:
                    changes = [abs(x - y) for x, y in zip(g, f)]
                    total = 0.0
                    for c in changes:
                        total += c
                    out.append('Loop %5d : new log10 likelihood       = %10.3e\n' % (iterations, L1))
                    out.append('             old log10 likelihood       = %10.3e\n' % L0)
                    out.append('             log10 difference (new-old) = %10.3e (criteria %e)\n' % (L1 - L0, eps))
                    out.append('             maximum frequency change   = %10.3e\n' % max(changes))
                    out.append('             sum of frequency change    = %10.3e\n' % total)
                f = g
                result = L1
                if not abs(L1 - L0) > eps:
                    break
                L0 = L1
        if report:
            out.append('Number of iterations to get results                 =  %d\n' % iterations)
        return result, f


def summarise(problem, likelihood, f):
    order = heap_sort_index(f, descending=True)
    nonzero = problem.H
    for i, h in enumerate(order):
        if f[h] < NONZERO:
            nonzero = i
            break
    p = []
    for j in range(problem.L):
        bit = 1 << (problem.L - 1 - j)
        total = 0.0
        for h in order[:nonzero]:
            if not problem.haplotypes[h] & bit:
                total += f[h]
        p.append(total)
    g = problem.product_frequencies(p)
    return {'L': likelihood, 'f': f, 'order': order, 'nonzero': nonzero, 'p': p, 'g': g,
            'L0': problem.likelihood(g)}


def haplotype_text(problem, loci, code):
    return ''.join(loci[locus].names[code >> (problem.L - 1 - j) & 1] for j, locus in enumerate(problem.selected))


def print_allele_table(out, problem, loci, input_p, estimate_p):
    out.append('\nAllele frequency for each locus after haplotype inference\n')
    out.append('  locus    name  input   estimate  name  input   estimate\n')
    for j, locus in enumerate(problem.selected):
        out.append('%7d   %5s  %6.4f  %6.4f   %5s  %6.4f  %6.4f\n' % (
            locus + 1, loci[locus].names[0], input_p[j], estimate_p[j], loci[locus].names[1], 1.0 - input_p[j],
            1.0 - estimate_p[j]))


def print_frequency_table(out, problem, loci, fit):
    out.append('\nEstimated haplotype frequency : Loci ' + ''.join(' %d' % (l + 1) for l in problem.selected) + '\n')
    out.append('     No       p  p_noLD       D   sum p  haplotype\n')
    sp = sg = sd = 0.0
    f, g = fit['f'], fit['g']
    for i, h in enumerate(fit['order'][:fit['nonzero']]):
        d = f[h] - g[h]
        sp += f[h]
        sg += g[h]
        sd += d
        out.append('%7d %7.4f %7.4f %7.4f %7.4f  ' % (i + 1, f[h], g[h], d, sp))
        out.append(haplotype_text(problem, loci, problem.haplotypes[h]) + '\n')
    out.append('  Total %7.4f %7.4f %7.4f\n' % (sp, sg, sd))


def fit_lines(out, fit):
    out.append('Final log10 Likelihood                              = %13.6e\n' % fit['L'])
    out.append('Likelihood Ratio Criteria (LRC)                     = %13.6e\n' % (fit['L'] - fit['L0']))


def haplotype_inference(out, subjects, loci, opt, rng):
    out.append('\n=== Haplotype inference ===\n')
    c = 1.0 - opt['SNP_rejection']
    candidates = opt['select_loci'] if opt['select_loci'] else range(1, len(loci) + 1)
    retained = set()
    for number in candidates:
        if number < 1 or number > len(loci):
            out.append('$$$ Locus %d is selected by option, but is not in genotype file.\n' % number)
        elif loci[number - 1].p <= c:
            retained.add(number - 1)
    selected = sorted(retained)
    assert 0 < len(selected) <= MAX_LOCI
    out.append('\nNumber of loci to infer haplotype is %d\n' % len(selected))
    out.append('  Loci number :' + ''.join(' %d' % (l + 1) for l in selected) + '\n')
    product = 1.0
    allele_sum = 0
    for l in selected:
        count = 2 if loci[l].total[1] > 0 else 1
        product *= count
        allele_sum += count
    ld_df = int(product) - 1 + len(selected) - allele_sum

    problem = Problem(subjects, loci, selected, opt['reject_missing'], out)
    problem.index_haplotypes()
    detail = opt['LRC_search_detail']
    out.append('\nNumber of effective subjects to be used             =  %d\n' % problem.N)
    out.append('Number of genotype for EM calculation               =  %d\n' % len(problem.genotypes))
    out.append('Number of possible haplotypes in the problem        =  %d\n' % problem.H)
    if detail:
        out.append('Restart count to search maximum LRC                 =  %d\n' % opt['maximum_LRC_search'])
        out.append('\nInformation for first EM iteration of given initialization method as follows\n')
    input_p = [loci[l].p for l in selected]
    L, f = problem.em(opt, opt['initialize'], input_p, rng, True, out)
    fit = summarise(problem, L, f)
    out.append('log10 likelihood assuming no linkage disequilibrium = %13.6e\n' % fit['L0'])
    fit_lines(out, fit)
    best = fit
    if opt['maximum_LRC_search'] > 0:
        if detail:
            print_allele_table(out, problem, loci, input_p, fit['p'])
            print_frequency_table(out, problem, loci, fit)
        out.append('\nInformation of restart to search maximum LRC\n')
        first_lrc = fit['L'] - fit['L0']
        tol = abs(first_lrc) * 2.0 * math.log10(opt['criteria'])
        best_lrc = first_lrc
        best_number = 0
        equal = 0
        for i in range(1, opt['maximum_LRC_search'] + 1):
            if detail:
                out.append('\nRestart No. %d\n' % i)
            Li, fi = problem.em(opt, 2, input_p, rng, detail, out)
            trial = summarise(problem, Li, fi)
            if detail:
                out.append('log10 likelihood assuming no linkage disequilibrium = %13.6e\n' % trial['L0'])
                fit_lines(out, trial)
            lrc = trial['L'] - trial['L0']
            d = lrc - best_lrc
            if abs(d) < tol:
                equal += 1
            elif d > tol:
                best = trial
                best_lrc = lrc
                equal = 0
                best_number = i
                out.append('Restart No. %5d : LRC maximum                     = %13.6e\n' % (i, lrc))
                if detail:
                    print_allele_table(out, problem, loci, input_p, best['p'])
                    print_frequency_table(out, problem, loci, best)
        out.append('  Final LRC                                         = %13.6e at %d\n' % (best_lrc, best_number))
        out.append('  Same LRC came out %d times\n' % equal)
        lrc = best_lrc
    else:
        lrc = fit['L'] - fit['L0']

    statistic = 2.0 * math.log(10.0) * lrc if lrc >= 0.0 else 0.0
    p_value = 1.0 if ld_df <= 0 else chi_square_p(ld_df, statistic)
    out.append('\nStatistic for chi-square test by LRC = %.4f\n' % statistic)
    out.append('                   degree_of_freedom = %d\n' % ld_df)
    out.append('                             p_value = %.4e\n' % p_value)
    print_allele_table(out, problem, loci, input_p, best['p'])
    print_frequency_table(out, problem, loci, best)

    if opt['diplotype_output']:
        out.append('\nEstimated diplotype configuration probability without phenotype : Loci '
                   + ''.join(' %d' % (l + 1) for l in selected) + '\n')
        out.append('     No       name  phenotype  No probability  pop. freq.  diplotype configuration\n')
        f = best['f']
        for i, (name, phenotype, _) in enumerate(subjects):
            entry = problem.subject_entry[i]
            if entry < 0:
                continue
            pairs = problem.genotypes[entry][2]
            q = [f[a] * f[b] for a, b in pairs]
            s = 0.0
            for x in q:
                s += x
            q = [x / s for x in q]
            for rank, k in enumerate(heap_sort_index(q, descending=True)):
                if q[k] < NONZERO:
                    break
                if rank == 0:
                    out.append('%7d %10s %10d %3d     %7.4f     %7.4f  ' % (i + 1, name, phenotype, 1, q[k], q[k] * s))
                else:
                    out.append('                              %3d     %7.4f     %7.4f  ' % (rank + 1, q[k], q[k] * s))
                a, b = pairs[k]
                out.append(haplotype_text(problem, loci, problem.haplotypes[a]) + ' '
                           + haplotype_text(problem, loci, problem.haplotypes[b]) + '\n')


def pairwise_ld(out, subjects, loci, opt, rng):
    out.append('\n=== Linkage disequilibrium measure')
    c = 1.0 - opt['SNP_rejection']
    filtered = [j for j, locus in enumerate(loci) if locus.p < c]
    if not filtered:
        out.append('$$$ There are no loci to calculate linkage disequilibrium measure\n')
        return
    heading = True
    for ai, a in enumerate(filtered):
        for b in filtered[ai + 1:]:
            problem = Problem(subjects, loci, [a, b], 0, out)
            problem.index_haplotypes(all_four=True)
            input_p = [loci[a].p, loci[b].p]
            L, f = problem.em(opt, opt['initialize'], input_p, rng, False, out)
            p1 = f[0] + f[1]
            p2 = f[0] + f[2]
            g = problem.product_frequencies([p1, p2])
            L0 = problem.likelihood(g)
            D = f[0] - g[0]
            if D > 0:
                Dp = D / min(p1 * (1.0 - p2), (1.0 - p1) * p2)
            else:
                Dp = D / min((1.0 - p1) * (1.0 - p2), p1 * p2)
            r2 = D * D / (p1 * (1.0 - p1) * p2 * (1.0 - p2))
            Q = (f[3] * f[0] - f[2] * f[1]) / (f[3] * f[0] + f[2] * f[1])
            distance = 0.0
            entropy = 0.0
            for h in range(4):
                if f[h] > 0.0:
                    distance += f[h] * math.log10(f[h] / g[h])
                    entropy += f[h] * math.log10(f[h])
            if heading:
                out.append('\nLoci pair linkage disequilibrium measure based on pair iteration\n')
                out.append('     i     j       D      D\'     r^2       Q     LRC Distance Entropy\n')
                heading = False
            out.append(' %5d %5d %7.4f %7.4f %7.4f %7.4f %7.2f %8.4f %7.4f\n' % (
                a + 1, b + 1, D, Dp, r2, Q, L - L0, distance, -entropy))
            if opt['extra_message']:
                fit = {'f': f, 'g': g, 'order': heap_sort_index(f, descending=True), 'p': [p1, p2], 'L': L, 'L0': L0}
                fit['nonzero'] = next((i for i, h in enumerate(fit['order']) if f[h] < NONZERO), 4)
                fit_lines(out, fit)
                print_allele_table(out, problem, loci, input_p, [p1, p2])
                print_frequency_table(out, problem, loci, fit)
                heading = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('-f', required=True, help='option file')
    parser.add_argument('-g', required=True, help='genotype file (original layout)')
    parser.add_argument('-s', type=int, default=5489, help='seed of the random generator')
    parser.add_argument('-v', action='store_true', help='extra output')
    parser.add_argument('--summary-only', action='store_true',
                        help='stop after the genotype summary (for cases whose analysis ends in an error)')
    args = parser.parse_args()

    opt = read_options(args.f, args.v)
    out = ['Option data echo\n==========\n']
    out += [line + '\n' for line in opt['echo']]
    out.append('==========\n')
    subjects, loci = read_genotypes(args.g)
    print_summary(out, subjects, loci, opt)
    if args.summary_only:
        sys.stdout.write(''.join(out))
        return
    rng = MersenneTwister(args.s)
    if opt['pairwiseLD']:
        pairwise_ld(out, subjects, loci, opt, rng)
    if opt['haplotype']:
        haplotype_inference(out, subjects, loci, opt, rng)
    out.append('\nExecution successfully ended\n')
    sys.stdout.write(''.join(out))


if __name__ == '__main__':
    main()
