#!/usr/bin/env python3
"""Independent reference for the trait EMs (penetrance model and normal QTL model).

Written from the model formulas alone, in plain Python 3 (no numpy). It runs the hand-built
two-locus cases that tests/association/emp_test.cpp and emq_test.cpp rebuild in C++, and prints
the numbers those tests expect.

Model, in short:
  * a diplotype (a, b) weighs f[a]^2 (a == b) or 2 f[a] f[b] in the likelihood, and f[a] f[b]
    inside an EM step;
  * its class comes from the target flags of its two haplotypes and the mode of inheritance;
  * case-control: the factor of a class is its penetrance (affected), 1 - penetrance
    (unaffected) or 1 (unknown phenotype);
  * QTL: the factor is the normal density of the subject's value under the class mean and the
    common sigma; subjects without a value enter with the frequency-only probability. The start
    is the mean and standard deviation of the values the fit uses.
  * the EM stops when two successive log10 likelihoods differ by at most log10(1.00001).

Run:  python3 tests/tools/trait_em_reference.py
"""

import math

EPS = math.log10(1.00001)

# Haplotype codes over two loci (first locus in bit 1): 0 = AC, 1 = AT, 2 = GC, 3 = GT; all four
# are possible, so the code is also the index.
HAPLOTYPES = [0, 1, 2, 3]

# Pair lists of the genotypes used below.
AA_CC = [(0, 0)]
AG_CC = [(0, 2)]
AG_CT = [(0, 3), (1, 2)]
GG_CT = [(2, 3)]
AA_CT = [(0, 1)]
AG_MISSING = [(0, 2), (0, 3), (1, 2), (1, 3)]   # second locus missing both alleles
AA_MISSING = [(0, 0), (0, 1), (1, 1)]           # homozygous and heterozygous completions
GG_TT = [(3, 3)]
AT_GT = [(1, 3)]

# Case-control sample: (pairs, phenotype, subjects).
PENETRANCE_GENOTYPES = [
    (AA_CC, 0, 12), (AA_CC, 1, 5), (AG_CC, 0, 6), (AG_CC, 1, 4),
    (AG_CT, 0, 5), (AG_CT, 1, 7), (AG_CT, -1, 3), (GG_CT, 1, 3),
    (AA_CT, 0, 4), (AG_MISSING, 1, 2), (AA_MISSING, 0, 2), (GG_TT, -1, 1),
    (AT_GT, 1, 2),
]

# QTL sample: subjects in file order as (pairs, value or None, used).
QTL_SUBJECTS = [
    (AA_CC, 1.2, True), (AA_CC, 0.7, True), (AG_CC, 2.1, True), (AG_CT, 2.9, True),
    (AG_CT, 1.5, True), (GG_CT, 3.8, True), (AA_CT, 1.1, True), (AG_MISSING, 2.5, True),
    (AA_MISSING, 0.9, True), (AG_CT, None, True), (AA_CC, 5.0, False), (GG_TT, 4.4, True),
    (AA_CC, None, True), (AG_CC, 1.9, True),
]


def matches(code, pattern, mask):
    return (code & mask) == pattern


def diplotype_class(mode, first, second):
    """Class of a pair whose haplotypes carry the target flags first and second."""
    if mode == 0:
        return 0
    if mode == 1:
        return 1 if (first or second) else 0
    if mode == 2:
        return 1 if (first and second) else 0
    if mode == 3:
        return int(first) + int(second)
    if mode == 4:
        return 1 if first != second else 0
    raise ValueError(mode)


def classes_of(pairs, mode, pattern, mask):
    return [diplotype_class(mode, matches(HAPLOTYPES[a], pattern, mask), matches(HAPLOTYPES[b], pattern, mask))
            for a, b in pairs]


def pair_likelihood_weight(f, a, b):
    return f[a] * f[a] if a == b else 2.0 * f[a] * f[b]


# ---------------------------------------------------------------- case-control model

def penetrance_factor(phenotype, q):
    if phenotype == 1:
        return q
    if phenotype == 0:
        return [1.0 - x for x in q]
    return [1.0, 1.0, 1.0]


def penetrance_likelihood(genotypes, f, q):
    total = 0.0
    for pairs, cls, phenotype, n in genotypes:
        v = penetrance_factor(phenotype, q)
        p = sum(pair_likelihood_weight(f, a, b) * v[c] for (a, b), c in zip(pairs, cls))
        total += n * math.log10(p)
    return total


def penetrance_step(genotypes, f, q, N):
    H = len(f)
    new_f = [0.0] * H
    T = [[0.0, 0.0] for _ in range(3)]
    for pairs, cls, phenotype, n in genotypes:
        v = penetrance_factor(phenotype, q)
        expected = [0.0] * H
        G = [0.0, 0.0, 0.0]
        for (a, b), c in zip(pairs, cls):
            p = f[a] * f[b] * v[c]
            expected[a] += p
            expected[b] += p
            G[c] += p
        S = sum(expected)
        for h in range(H):
            new_f[h] += n * expected[h] / S
        if phenotype in (0, 1):
            Z = sum(G)
            for k in range(3):
                T[k][phenotype] += n * G[k] / Z
    q_new = []
    for k in range(3):
        m = T[k][0] + T[k][1]
        q_new.append(T[k][1] / m if m > 0 else 0.0)
    return [x / N for x in new_f], q_new, T


def penetrance_em(mode, pattern, mask, initial_q=(0.9, 0.9, 0.9)):
    genotypes = [(pairs, classes_of(pairs, mode, pattern, mask), ph, n) for pairs, ph, n in PENETRANCE_GENOTYPES]
    N = sum(n for _, _, _, n in genotypes)
    f = [1.0 / len(HAPLOTYPES)] * len(HAPLOTYPES)
    q = list(initial_q)
    L0 = penetrance_likelihood(genotypes, f, q)
    first = L0
    iterations = 0
    while True:
        previous = f
        f, q, T = penetrance_step(genotypes, f, q, N)
        L1 = penetrance_likelihood(genotypes, f, q)
        iterations += 1
        done = not abs(L1 - L0) > EPS
        L0 = L1
        if done:
            break
    return dict(initial=first, likelihood=L0, iterations=iterations, frequency=f, previous=previous, penetrance=q,
                class_count=T)


# ---------------------------------------------------------------- QTL model

def density(x, m, s):
    return math.exp(-(x - m) ** 2 / (2.0 * s * s)) / (math.sqrt(2.0 * math.pi) * s)


def qtl_setup(mode, pattern, mask):
    subjects = []
    for pairs, value, used in QTL_SUBJECTS:
        subjects.append(dict(pairs=pairs, cls=classes_of(pairs, mode, pattern, mask), value=value, used=used))
    return subjects


def qtl_densities(x, mean, sigma, mode):
    d = [density(x, mean[0], sigma), density(x, mean[1], sigma)]
    d.append(density(x, mean[2], sigma) if mode == 3 else 0.0)
    return d


def qtl_likelihood(subjects, f, mean, sigma, mode):
    total = 0.0
    for s in subjects:
        if not s["used"]:
            continue
        if s["value"] is None:
            p = sum(pair_likelihood_weight(f, a, b) for a, b in s["pairs"])
        else:
            d = qtl_densities(s["value"], mean, sigma, mode)
            p = sum(pair_likelihood_weight(f, a, b) * d[c] for (a, b), c in zip(s["pairs"], s["cls"]))
        total += math.log10(p)
    return total


def qtl_step(subjects, f, mean, sigma, mode):
    H = len(f)
    new_f = [0.0] * H
    A = [0.0] * 3
    B = [0.0] * 3
    C = [0.0] * 3
    used = [s for s in subjects if s["used"]]
    valued = [s for s in used if s["value"] is not None]
    for s in used:
        x = s["value"]
        expected = [0.0] * H
        if x is None:
            for a, b in s["pairs"]:
                expected[a] += f[a] * f[b]
                expected[b] += f[a] * f[b]
        else:
            d = qtl_densities(x, mean, sigma, mode)
            share = [0.0] * 3      # pair weight f[a] f[b] by class
            for (a, b), c in zip(s["pairs"], s["cls"]):
                expected[a] += f[a] * f[b] * d[c]
                expected[b] += f[a] * f[b] * d[c]
                share[c] += f[a] * f[b]
            total_share = sum(share)
            for k in range(3):
                if d[k] == 0.0:
                    continue   # a class the mode cannot reach
                r = share[k] / total_share
                A[k] += r
                B[k] += r * x
                C[k] += r * (x - mean[k]) ** 2
        S = sum(expected)
        for h in range(H):
            new_f[h] += expected[h] / S
    new_mean = [B[k] / A[k] if A[k] != 0 else 0.0 for k in range(3)]
    class_sigma = [math.sqrt(C[k] / A[k]) if A[k] != 0 else 0.0 for k in range(3)]
    new_sigma = math.sqrt(sum(C) / len(valued))
    return [x / len(used) for x in new_f], new_mean, new_sigma, class_sigma, A


def qtl_em(mode, pattern, mask):
    subjects = qtl_setup(mode, pattern, mask)
    # The start: mean and population standard deviation of the values the fit uses (subjects with
    # a value that are not excluded), the spread taken around the mean.
    values = [v for _, v, used in QTL_SUBJECTS if used and v is not None]
    average = math.fsum(values) / len(values)
    sigma = math.sqrt(math.fsum((x - average) ** 2 for x in values) / len(values))
    mean = [average] * 3
    f = [1.0 / len(HAPLOTYPES)] * len(HAPLOTYPES)
    L0 = qtl_likelihood(subjects, f, mean, sigma, mode)
    first = (L0, sigma)
    iterations = 0
    while True:
        f, mean, sigma, class_sigma, A = qtl_step(subjects, f, mean, sigma, mode)
        L1 = qtl_likelihood(subjects, f, mean, sigma, mode)
        iterations += 1
        done = not abs(L1 - L0) > EPS
        L0 = L1
        if done:
            break
    return dict(initial=first[0], initial_sigma=first[1], likelihood=L0, iterations=iterations, frequency=f,
                mean=mean, sigma=sigma, class_sigma=class_sigma, class_count=A)


def frequency_only_em(subjects):
    """EM without the trait, for the constant-trait check."""
    used = [s for s in subjects if s["used"]]
    f = [1.0 / len(HAPLOTYPES)] * len(HAPLOTYPES)

    def likelihood(f):
        return sum(math.log10(sum(pair_likelihood_weight(f, a, b) for a, b in s["pairs"])) for s in used)

    L0 = likelihood(f)
    iterations = 0
    while True:
        new_f = [0.0] * len(f)
        for s in used:
            expected = [0.0] * len(f)
            for a, b in s["pairs"]:
                expected[a] += f[a] * f[b]
                expected[b] += f[a] * f[b]
            S = sum(expected)
            for h in range(len(f)):
                new_f[h] += expected[h] / S
        f = [x / len(used) for x in new_f]
        L1 = likelihood(f)
        iterations += 1
        done = not abs(L1 - L0) > EPS
        L0 = L1
        if done:
            break
    return dict(likelihood=L0, iterations=iterations, frequency=f)


def show(title, result):
    print(title)
    for key, value in result.items():
        if isinstance(value, list):
            if value and isinstance(value[0], list):
                value = [x for row in value for x in row]
            print("  %-14s %s" % (key, ", ".join(repr(x) for x in value)))
        else:
            print("  %-14s %r" % (key, value))


def main():
    show("penetrance, dominant, target G* (pattern 2, mask 2)", penetrance_em(1, 2, 2))
    show("penetrance, genotype, target GT (pattern 3, mask 3)", penetrance_em(3, 3, 3))
    show("penetrance, no association", penetrance_em(0, 0, 0))
    show("QTL, dominant, target G* (pattern 2, mask 2)", qtl_em(1, 2, 2))
    show("QTL, genotype, target GT (pattern 3, mask 3)", qtl_em(3, 3, 3))
    show("QTL, no association", qtl_em(0, 0, 0))
    show("frequency only, QTL sample", frequency_only_em(qtl_setup(0, 0, 0)))


if __name__ == "__main__":
    main()
