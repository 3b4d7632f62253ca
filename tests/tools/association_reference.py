#!/usr/bin/env python3
"""Independent reference for the association reports.

Writes, from the model formulas and the report formats alone, the whole report haplotrait is
expected to print for runs of the case-control and quantitative-trait association analyses:
the option echo (with its closing note), the genotype summary, the haplotype inference, the htSNP
and SNP anchored haplotype sets, the association tests of a target haplotype or of every
haplotype set for each mode of inheritance (alternative and null estimates, restarts from random
frequencies with the MT19937 stream, chi-square test, contingency table or class counts,
penetrances or trait parameters with likelihood-based confidence limits, allele table, frequency
table, outlying subjects, diplotype configurations, the ranking of haplotype sets) and the
sliding window tables.

Plain Python 3 (no numpy). The genotype reading and summary, the MT19937 stream, the index heap
sort and the frequency-only EM are those of em_reference.py; everything about the trait models,
haplotype sets and windows is written here. Sums are taken in the order the program documents, so
the output can be compared byte for byte:

    python3 tests/tools/association_reference.py -f options.txt -g genotype.txt \\
        [-p phenotype.txt] [-Q qtl.txt] [-s SEED] > expected.out

Only the option keywords of the association, htSNP and window cases are understood; any other
keyword stops the script, so it is never silently used for reports it does not model.

    python3 tests/tools/association_reference.py --cross-check

compares its two trait EMs with trait_em_reference.py, written separately, on that script's
hand-built samples.

The expected reports of tests/data/casecontrol_*, qtl_*, htsnp_* and window_* come from this
script, except those of the cases that end in an error, which were checked by hand.
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import em_reference as core  # noqa: E402

NONZERO = 0.00005
MAX_LOCI = 32
LN10 = math.log(10.0)
NAN = float('nan')
INF = float('inf')


# ---------------------------------------------------------------------------------------------
# IEEE arithmetic where Python would raise.

def div(a, b):
    if b == 0.0:
        if a == 0.0 or a != a:
            return NAN
        return math.copysign(INF, a) * math.copysign(1.0, b)
    return a / b


def log10(x):
    if x == 0.0:
        return -INF
    if x < 0.0 or x != x:
        return NAN
    return math.log10(x)


def sqrt(x):
    if x != x or x < 0.0:
        return NAN
    return math.sqrt(x)


# ---------------------------------------------------------------------------------------------
# Chi-square through the regularised incomplete gamma function: the series / continued fraction
# with the six-term Lanczos log-gamma, to the documented tolerance 3e-7 and at most 200 terms.

def gammln(x):
    coefficients = (76.18009172947146, -86.50532032941678, 24.01409824083091, -1.231739572450155,
                    0.1208650973866179e-2, -0.5395239384953e-5)
    y = x
    tmp = x + 5.5
    tmp -= (x + 0.5) * math.log(tmp)
    ser = 1.000000000190015
    for c in coefficients:
        y += 1.0
        ser += c / y
    return math.log(2.5066282746310005 * ser / x) - tmp


def gser(a, x):
    gln = gammln(a)
    if x <= 0.0:
        return 0.0
    ap = a
    total = 1.0 / a
    delta = total
    for _ in range(200):
        ap += 1.0
        delta *= x / ap
        total += delta
        if abs(delta) < abs(total) * 3e-7:
            return total * math.exp(-x + a * math.log(x) - gln)
    sys.exit('gser did not converge')


def gcf(a, x):
    gln = gammln(a)
    fpmin = 1e-100
    b = x + 1.0 - a
    c = 1.0 / fpmin
    d = 1.0 / b
    h = d
    for i in range(1, 201):
        an = -i * (i - a)
        b += 2.0
        d = an * d + b
        if abs(d) < fpmin:
            d = fpmin
        c = b + an / c
        if abs(c) < fpmin:
            c = fpmin
        d = 1.0 / d
        delta = d * c
        h *= delta
        if abs(delta - 1.0) < 3e-7:
            return math.exp(-x + a * math.log(x) - gln) * h
    sys.exit('gcf did not converge')


def gammq(a, x):
    if x < 0.0 or a <= 0.0:
        sys.exit('gammq: invalid arguments')
    if x < a + 1.0:
        return 1.0 - gser(a, x)
    return gcf(a, x)


def chi_p(df, x):
    if x == math.inf and df > 0:  # beyond every quantile
        return 0.0
    return gammq(0.5 * df, 0.5 * x)


def chi_statistic(df, p):
    if p <= 0.0:
        return 99999.0
    if p >= 1.0:
        return 0.0
    lo, hi = 0.0, 99999.0
    g = df / math.sqrt(p)
    while True:
        q = gammq(0.5 * df, g / 2.0)
        if p > q:
            hi = g
        else:
            lo = g
        g = (lo + hi) / 2.0
        if not hi - lo > 1e-6:
            return g


def heap_sort(keys, descending):
    return core.heap_sort_index(keys, descending)


# ---------------------------------------------------------------------------------------------
# Option file: the keyword table, matched by prefixes in table order.

KEYWORDS = [  # (keyword, compared length)
    ('haplotype_heterozygosity', 14), ('target_haplotype', 6), ('haplotype', 8), ('pairwiseLD', 10),
    ('combinationLD', 13), ('initialize', 10), ('bootstrap', 9), ('permutation', 11),
    ('confidence_interval', 19), ('diplotype_output', 9), ('EM_iteration_criteria', 12),
    ('significance_level', 12), ('select_htSNP', 12), ('select_loci', 6), ('maximum_LRC_search', 11),
    ('SNP_rejection', 10), ('genotype_format', 15), ('reject_missing', 14), ('initial_penetrance', 11),
    ('switch_penetrance', 10), ('extra_message', 13), ('QTL', 3), ('htSNP', 5), ('test_of_haplotype_set', 21),
    ('mode_of_inheritance', 15), ('convert_Normal_distribution', 14), ('phenotype_format', 9), ('outlier', 7),
    ('window', 6), ('check_ID', 8),
]
MODES = {'dominant': 1, 'recessive': 2, 'genotype': 3, 'over_dominant': 4}


def leading_number(text, integer):
    """The number at the start of text (blanks skipped), as formatted input reads it, or None."""
    s = text.lstrip(' \t')
    end = 0
    best = None
    for end in range(1, len(s) + 1):
        piece = s[:end]
        try:
            value = int(piece) if integer else float(piece)
            if not integer and piece.strip().lower() in ('inf', 'nan', 'infinity'):
                continue
            best = (value, end)
        except ValueError:
            pass
    return best


class Options:
    def __init__(self, extra):
        self.haplotype = False
        self.initialize = 0
        self.maximum_LRC_search = 0
        self.LRC_search_detail = 0
        self.SNP_rejection = 0.0
        self.reject_missing = 0
        self.diplotype_output = False
        self.criteria = 1.00001
        self.extra_message = extra
        self.select_loci = None
        self.target = None
        self.modes = [1]
        self.initial_penetrance = [0.9, 0.9, 0.9]
        self.penetrance_analysis = False
        self.QTL_analysis = False
        self.phenotype_format = 1
        self.htSNP = False
        self.select_htSNP = []
        self.test_of_haplotype_set = False
        self.frequency_criteria = -0.1
        self.window = False
        self.window_size = 9
        self.full_report = True
        self.outlier = False
        self.confidence_interval = False
        self.confidence_level = 0.95
        self.bootstrap = 0
        self.convert_normal = False
        self.echo = []

    # the fields em_reference.print_summary reads
    def __getitem__(self, key):
        return {'reject_missing': self.reject_missing, 'extra_message': self.extra_message}[key]


def read_options(path, opt):
    with open(path, 'rb') as handle:
        lines = handle.read().decode('latin-1').split('\n')
    if lines and lines[-1] == '':
        lines.pop()
    for raw in lines:
        line = raw.split('\r')[0]
        opt.echo.append(line)
        statement = line.split('#')[0].lstrip(' \t')
        if '#' in line and not statement.strip():
            continue
        if not line:
            continue
        keyword = None
        for name, n in KEYWORDS:
            if statement[:n] == name[:n]:
                keyword = name
                break
        if keyword is None:
            sys.exit('association_reference.py: unknown option line: ' + line)
        has_value = '=' in statement
        value = statement.split('=', 1)[1] if has_value else ''
        if keyword == 'haplotype':
            opt.haplotype = True
        elif keyword == 'target_haplotype':
            opt.target = value
            if not opt.QTL_analysis:
                opt.penetrance_analysis = True
        elif keyword == 'initialize':
            for code, word in enumerate(('uniform', 'equilibrium', 'random')):
                if word in value:
                    opt.initialize = code
                    break
        elif keyword == 'maximum_LRC_search':
            first = leading_number(value, True)
            rest = value.lstrip(' \t')[first[1]:]
            if rest.startswith(','):
                second = leading_number(rest[1:], True)
                opt.LRC_search_detail = second[0]
            opt.maximum_LRC_search = first[0]
        elif keyword == 'EM_iteration_criteria':
            opt.criteria = 1.0 + leading_number(value, False)[0]
        elif keyword == 'SNP_rejection':
            opt.SNP_rejection = leading_number(value, False)[0]
        elif keyword == 'reject_missing':
            opt.reject_missing = leading_number(value, True)[0]
        elif keyword == 'select_loci':
            opt.select_loci = [leading_number(v, True)[0] for v in value.split(',')]
        elif keyword == 'diplotype_output':
            opt.diplotype_output = True
        elif keyword == 'extra_message':
            opt.extra_message = True
        elif keyword == 'mode_of_inheritance':
            opt.modes = [MODES[piece] for piece in value.split(',')]
            assert 1 <= len(opt.modes) <= 4
        elif keyword == 'initial_penetrance':
            values = [leading_number(v, False)[0] for v in value.split(',')]
            for k, v in enumerate(values[:3]):
                opt.initial_penetrance[k] = v
        elif keyword == 'QTL':
            opt.QTL_analysis = True
            opt.penetrance_analysis = False
            if has_value:
                opt.phenotype_format = 0 if 'with_ID' in value else 1
        elif keyword == 'phenotype_format':
            opt.phenotype_format = 0 if 'with_ID' in value else 1
        elif keyword in ('htSNP', 'test_of_haplotype_set', 'select_htSNP'):
            opt.htSNP = True
            if keyword == 'select_htSNP':
                opt.select_htSNP = [leading_number(v, True)[0] for v in value.split(',')]
            else:
                number = leading_number(value, False) if has_value else None
                if number is not None:
                    opt.frequency_criteria = number[0]
            if keyword != 'htSNP':
                opt.test_of_haplotype_set = True
                if not opt.QTL_analysis and not opt.penetrance_analysis:
                    opt.penetrance_analysis = True
        elif keyword == 'window':
            opt.window = True
            number = leading_number(value, True) if has_value else None
            if number is not None:
                opt.window_size = number[0]
        elif keyword == 'outlier':
            opt.outlier = True
        elif keyword == 'confidence_interval':
            opt.confidence_interval = True
            number = leading_number(value, False) if has_value else None
            if number is not None:
                opt.confidence_level = number[0]
        elif keyword == 'bootstrap':
            opt.bootstrap = leading_number(value, True)[0]
        elif keyword == 'convert_Normal_distribution':
            opt.convert_normal = True
        else:
            sys.exit('association_reference.py: option not modelled here: ' + line)


def close_options(out, opt):
    out.append('==========\n')
    if opt.window:
        opt.select_htSNP = []
        opt.htSNP = True
        opt.test_of_haplotype_set = True
    if opt.test_of_haplotype_set:
        opt.bootstrap = 0
        opt.diplotype_output = False
        out.append('\nTest of haplotype set or window calculation is specified.\n'
                   'Bootstrap, diplotype output, and target haplotype options are ignored.\n')
    if opt.bootstrap:
        sys.exit('association_reference.py: the bootstrap is not modelled here')


# ---------------------------------------------------------------------------------------------
# Subjects, with the phenotype and trait fields the readers fill.

class Subject:
    def __init__(self, name, phenotype, row):
        self.name = name
        self.phenotype = phenotype
        self.row = row
        self.value = 0.0  # QTL_value


def read_subjects(path):
    raw, loci = core.read_genotypes(path)
    return [Subject(name, phenotype, row) for name, phenotype, row in raw], loci


def phenotype_code(word):
    return {'0': 0, '1': 1}.get(word, -1)


def read_trait_lines(path):
    with open(path, 'rb') as handle:
        lines = handle.read().decode('latin-1').split('\n')
    if lines and lines[-1] == '':
        lines.pop()
    return lines


def get_phenotype(out, subjects, opt, path):
    if not path:
        return
    for s in subjects:
        s.phenotype = -1
    lines = read_trait_lines(path)
    if opt.phenotype_format == 1:
        for s, line in zip(subjects, lines):
            line = line.split('\r')[0]
            words = line.split()
            if words:
                s.phenotype = phenotype_code(words[0])
        return
    for line in lines:
        if line.startswith('#'):
            continue
        line = line.split('#')[0].split('\r')[0]
        words = line.split()
        if not words:
            continue
        name = words[0][:10]
        match = next((s for s in subjects if s.name == name), None)
        if len(words) >= 2:
            if match is None:
                out.append('  Subject ID %s having phenotype %s in phenotype file is not found in genotype file.\n'
                           % (name, words[1]))
            else:
                match.phenotype = phenotype_code(words[1])
        else:
            if match is None:
                out.append('  Subject ID %s having no phenotype data in phenotype file is not found in genotype '
                           'file.\n' % name)
            else:
                match.phenotype = -1


def get_QTLvalue(out, subjects, opt, path):
    if not path:
        sys.exit('association_reference.py: no QTL file')
    for s in subjects:
        s.phenotype = -1
        s.value = 0.0
    lines = read_trait_lines(path)
    if opt.phenotype_format == 1:
        for s, line in zip(subjects, lines):
            line = line.split('\r')[0]
            if line.strip(' \t'):
                number = leading_number(line, False)
                assert number is not None, line
                s.phenotype = 1
                s.value = number[0]
    else:
        read_QTL_with_ID(out, subjects, lines)
    if opt.convert_normal:
        normal_scores(subjects)


def normal_scores(subjects):
    """Replaces the values by normal scores of their ranks: the logistic approximation
    z = -0.5586 ln((1 - P) / P) at P = (j + 0.5) / m for sorted position j, averaged over each run of
    equal values; the ascending index heap sort decides which subject takes which position."""
    owners = [s for s in subjects if s.phenotype == 1]
    m = len(owners)
    values = [s.value for s in owners]
    index = heap_sort(values, False)
    score = [-0.5586 * math.log((1.0 - (j + 0.5) / m) / ((j + 0.5) / m)) for j in range(m)]
    first = 0
    while first < m:
        last = first
        while last + 1 < m and values[index[last + 1]] == values[index[first]]:
            last += 1
        total = 0.0
        for j in range(first, last + 1):
            total += score[j]
        mean = total / (last - first + 1)
        for j in range(first, last + 1):
            score[j] = mean
        first = last + 1
    for s in subjects:
        s.value = 0.0
    for j in range(m):
        owners[index[j]].value = score[j]


def read_QTL_with_ID(out, subjects, lines):
    for line in lines:
        if line.startswith('#'):
            continue
        line = line.split('#')[0].split('\r')[0]
        words = line.split()
        if not words:
            continue
        name = words[0][:10]
        match = next((s for s in subjects if s.name == name), None)
        if len(words) >= 2:
            value = leading_number(words[1], False)[0]
            if match is None:
                out.append('  Subject ID %s having phenotype %g in phenotype file is not found in genotype file.\n'
                           % (name, value))
            else:
                match.phenotype = 1
                match.value = value
        else:
            if match is None:
                out.append('  Subject ID %s having no phenotype data in phenotype file is not found in genotype '
                           'file.\n' % name)
            else:
                match.phenotype = -1


# ---------------------------------------------------------------------------------------------
# Locus selection and the packed problem.

def print_loci_line(out, selected):
    out.append('\nNumber of loci to infer haplotype is %d\n' % len(selected))
    out.append('  Loci number :' + ''.join(' %d' % (l + 1) for l in selected) + '\n')


def select_loci(out, loci, opt):
    c = 1.0 - opt.SNP_rejection
    candidates = opt.select_loci if opt.select_loci else range(1, len(loci) + 1)
    retained = set()
    for number in candidates:
        if number < 1 or number > len(loci):
            out.append('$$$ Locus %d is selected by option, but is not in genotype file.\n' % number)
        elif loci[number - 1].p <= c:
            retained.add(number - 1)
    selected = sorted(retained)
    assert 0 < len(selected) <= MAX_LOCI
    print_loci_line(out, selected)
    return selected


def ld_degrees(loci, selected):
    product = 1.0
    allele_sum = 0
    for l in selected:
        count = 2 if loci[l].total[1] > 0 else 1
        product *= count
        allele_sum += count
    return int(product) - 1 + len(selected) - allele_sum


def pack(out, subjects, loci, selected, opt):
    problem = core.Problem([(s.name, s.phenotype, s.row) for s in subjects], loci, selected, opt.reject_missing, out)
    problem.index_haplotypes()
    problem.max_diplotypes = max(len(g[2]) for g in problem.genotypes)
    problem.unknown = sum(1 for i, s in enumerate(subjects) if problem.subject_entry[i] >= 0 and s.phenotype < 0)
    return problem


def haplotype_text(problem, loci, code, mask=None):
    L = problem.L
    text = ''
    for j, locus in enumerate(problem.selected):
        bit = 1 << (L - 1 - j)
        if mask is not None and not mask & bit:
            text += '*'
        else:
            text += loci[locus].names[1 if code & bit else 0]
    return text


def decode_target(loci, selected, target):
    """Pattern and mask of the target string over the selected loci."""
    fields = []
    i = 0
    while i < len(target):
        end = target.find('-', i + 1)
        if end < 0:
            end = len(target)
        fields.append(target[i:end])
        i = end + 1
    pattern = mask = 0
    for number, field in enumerate(fields):
        if number >= len(loci) or number not in selected:
            continue
        names = loci[number].names
        if field == names[0]:
            pattern, mask = pattern << 1, (mask << 1) | 1
        elif field == names[1] and names[1].strip():
            pattern, mask = (pattern << 1) | 1, (mask << 1) | 1
        elif field == '*':
            pattern, mask = pattern << 1, mask << 1
        else:
            sys.exit('association_reference.py: target allele %s of locus %d not found' % (field, number + 1))
    # Selected loci beyond the last field are free, as if written '*'.
    for number in selected:
        if number >= len(fields):
            pattern, mask = pattern << 1, mask << 1
    return pattern, mask


# ---------------------------------------------------------------------------------------------
# Modes of inheritance.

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


def class_table(problem, mode, pattern, mask):
    """Class of every pair of every packed genotype."""
    table = []
    for _, _, pairs in problem.genotypes:
        row = []
        for a, b in pairs:
            first = (problem.haplotypes[a] & mask) == pattern
            second = (problem.haplotypes[b] & mask) == pattern
            row.append(pair_class(mode, first, second))
        table.append(row)
    return table


HEADINGS = {0: '\n===== No association model\n', 1: '\n===== Dominant model\n', 2: '\n===== Recessive model\n',
            3: '\n===== Genotype model\n', 4: '\n===== Over dominant model\n'}
DEGREES = {0: 0, 1: 1, 2: 1, 3: 2, 4: 1}


# ---------------------------------------------------------------------------------------------
# The parameters of both trait models, as the set holds them.

class Parameters:
    def __init__(self):
        self.penetrance = [0.0, 0.0, 0.0]
        self.non_penetrance = [0.0, 0.0, 0.0]
        self.class_count = [[0.0, 0.0], [0.0, 0.0], [0.0, 0.0]]
        self.origin = 0.0          # the means are held as deviations from it
        self.mean = [0.0, 0.0, 0.0]
        self.sigma = 0.0
        self.class_sigma = [0.0, 0.0, 0.0]

    def absolute_mean(self):
        return [self.origin + m for m in self.mean]

    def copy(self):
        other = Parameters()
        other.penetrance = list(self.penetrance)
        other.non_penetrance = list(self.non_penetrance)
        other.class_count = [list(row) for row in self.class_count]
        other.origin = self.origin
        other.mean = list(self.mean)
        other.sigma = self.sigma
        other.class_sigma = list(self.class_sigma)
        return other


def pair_weight(f, a, b):
    return f[a] * f[a] if a == b else 2.0 * f[a] * f[b]


def add_expected(pairs, weight, work, nxt):
    distinct = sorted({h for pair in pairs for h in pair})
    S = 0.0
    for h in distinct:
        S += work[h]
    if S > 0.0:
        for h in distinct:
            nxt[h] += weight * work[h] / S
            work[h] = 0.0
    else:
        for h in range(len(nxt)):
            nxt[h] += div(weight * work[h], S)
        for h in distinct:
            work[h] = 0.0


class PenetranceModel:
    """The case-control model: a penetrance per diplotype class."""
    name = 'penetrance'

    def __init__(self, problem, subjects, opt):
        self.problem = problem
        self.opt = opt

    def start(self, params):
        for k in range(3):
            params.penetrance[k] = self.opt.initial_penetrance[k]
            params.non_penetrance[k] = 1.0 - self.opt.initial_penetrance[k]

    @staticmethod
    def factor(params, phenotype):
        if phenotype == 1:
            return params.penetrance
        if phenotype == 0:
            return params.non_penetrance
        return [1.0, 1.0, 1.0]

    def genotype_probability(self, g, classes, params, f):
        _, _, pairs = self.problem.genotypes[g]
        v = self.factor(params, self.problem.genotypes[g][0][4])
        p = 0.0
        for (a, b), c in zip(pairs, classes[g]):
            p += pair_weight(f, a, b) * v[c]
        return p

    def likelihood(self, classes, params, f):
        total = 0.0
        for g, (_, count, _) in enumerate(self.problem.genotypes):
            total += count * log10(self.genotype_probability(g, classes, params, f))
        return total

    def genotype_likelihoods(self, classes, params, f):
        return [log10(self.genotype_probability(g, classes, params, f)) for g in range(len(self.problem.genotypes))]

    def step(self, classes, params, f):
        problem = self.problem
        H = problem.H
        nxt = [0.0] * H
        work = [0.0] * H
        expected = [[0.0, 0.0], [0.0, 0.0], [0.0, 0.0]]
        for g, (key, count, pairs) in enumerate(problem.genotypes):
            phenotype = key[4]
            v = self.factor(params, phenotype)
            class_sum = [0.0, 0.0, 0.0]
            for (a, b), c in zip(pairs, classes[g]):
                p = f[a] * f[b] * v[c]
                work[a] += p
                work[b] += p
                class_sum[c] += p
            add_expected(pairs, count, work, nxt)
            if phenotype in (0, 1):
                Z = class_sum[0] + class_sum[1] + class_sum[2]
                for k in range(3):
                    expected[k][phenotype] += div(count * class_sum[k], Z)
        new = params.copy()
        for k in range(3):
            new.class_count[k][0] = expected[k][0]
            new.class_count[k][1] = expected[k][1]
            n = expected[k][0] + expected[k][1]
            new.penetrance[k] = 0.0 if n == 0.0 else expected[k][1] / n
            new.non_penetrance[k] = 1.0 - new.penetrance[k]
        inverse = 1.0 / problem.N
        return [x * inverse for x in nxt], new

    def posterior(self, g, classes, params, f, phenotype):
        _, _, pairs = self.problem.genotypes[g]
        v = self.factor(params, phenotype)
        q = [f[a] * f[b] * v[c] for (a, b), c in zip(pairs, classes[g])]
        total = 0.0
        for x in q:
            total += x
        return [x / total for x in q], total


class QTLModel:
    """The quantitative model: normal trait, one mean per class, a common standard deviation."""
    name = 'QTL'

    def __init__(self, problem, subjects, opt):
        self.problem = problem
        self.subjects = subjects
        self.opt = opt
        self.mode = 0

    def centre(self):
        """The values the fit uses (subjects without a value stay out), in two passes: their
        average, the mean deviation from it (the centre is the sum of the two) and the sum of
        squared deviations from the centre, so that a large common part costs no digits."""
        values = [s.value for _, s in self.valued()]
        n = len(values)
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

    def start(self, params):
        average, deviation_mean, square, n = self.centre()
        sigma = sqrt(max(square, 0.0) / n)
        # The means are held from 0, or from the average when the values lie more than 1024
        # standard deviations from zero.
        params.origin = average if abs(average) > 1024.0 * sigma else 0.0
        mean = (average - params.origin) + deviation_mean
        params.mean = [mean, mean, mean]
        params.sigma = sigma

    @staticmethod
    def density(x, m, s):
        d = x - m
        return div(math.exp(div(-(d * d), 2.0 * s * s)), math.sqrt(6.283185307179586) * s)

    def densities(self, x, params):
        x = x - params.origin
        d = [self.density(x, params.mean[0], params.sigma), self.density(x, params.mean[1], params.sigma)]
        d.append(self.density(x, params.mean[2], params.sigma) if self.mode == 3 else 0.0)
        return d

    def valued(self):
        for i, s in enumerate(self.subjects):
            if s.phenotype >= 0 and self.problem.subject_entry[i] >= 0:
                yield i, s

    def subject_likelihood(self, i, classes, params, f):
        g = self.problem.subject_entry[i]
        _, _, pairs = self.problem.genotypes[g]
        d = self.densities(self.subjects[i].value, params)
        p = 0.0
        for (a, b), c in zip(pairs, classes[g]):
            p += pair_weight(f, a, b) * d[c]
        return log10(p)

    def likelihood(self, classes, params, f):
        total = 0.0
        for i, _ in self.valued():
            total += self.subject_likelihood(i, classes, params, f)
        if self.problem.unknown > 0:
            for key, count, pairs in self.problem.genotypes:
                if key[4] >= 0:
                    continue
                p = 0.0
                for a, b in pairs:
                    p += pair_weight(f, a, b)
                total += count * log10(p)
        return total

    def step(self, classes, params, f):
        problem = self.problem
        H = problem.H
        nxt = [0.0] * H
        work = [0.0] * H
        A, B, C = [0.0] * 3, [0.0] * 3, [0.0] * 3
        for i, s in self.valued():
            x = s.value - params.origin
            d = self.densities(s.value, params)
            g = problem.subject_entry[i]
            _, _, pairs = problem.genotypes[g]
            V, W = [0.0] * 3, [0.0] * 3
            for (a, b), c in zip(pairs, classes[g]):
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
                deviation = x - params.mean[k]
                A[k] += r
                B[k] += r * x
                C[k] += r * (deviation * deviation)
            add_expected(pairs, 1.0, work, nxt)
        if problem.unknown > 0:
            for key, count, pairs in problem.genotypes:
                if key[4] >= 0:
                    continue
                for a, b in pairs:
                    p = f[a] * f[b]
                    work[a] += p
                    work[b] += p
                add_expected(pairs, count, work, nxt)
        new = params.copy()
        for k in range(3):
            new.class_count[k][0] = A[k]
            if A[k] == 0.0:
                new.mean[k] = 0.0
                new.class_sigma[k] = 0.0
            else:
                new.mean[k] = B[k] / A[k]
                new.class_sigma[k] = sqrt(C[k] / A[k])
        inverse_phenotyped = 1.0 / (problem.N - problem.unknown)
        new.sigma = sqrt((C[0] + C[1] + C[2]) * inverse_phenotyped)
        inverse = 1.0 / problem.N
        return [x * inverse for x in nxt], new

    def posterior_of_value(self, g, classes, params, f, value):
        _, _, pairs = self.problem.genotypes[g]
        d = self.densities(value, params)
        q = [f[a] * f[b] * d[c] for (a, b), c in zip(pairs, classes[g])]
        total = 0.0
        for x in q:
            total += x
        return [x / total for x in q], total


def trait_EM(model, classes, mode, f, opt, report, out):
    """The EM of a trait model from the frequencies f; returns (log10 likelihood, frequencies, parameters)."""
    model.mode = mode
    eps = math.log10(opt.criteria)
    params = Parameters()
    model.start(params)
    L0 = model.likelihood(classes, params, f)
    if report:
        out.append('Initial log10 likelihood                            = %13.6e\n' % L0)
    iterations = 0
    if not eps >= 100.0:
        current = f
        while True:
            nxt, params = model.step(classes, params, current)
            L1 = model.likelihood(classes, params, nxt)
            iterations += 1
            if report and opt.extra_message:
                changes = [abs(x - y) for x, y in zip(nxt, current)]
                total = 0.0
                for c in changes:
                    total += c
                out.append('Loop %5d : new log10 likelihood       = %10.3e\n' % (iterations, L1))
                out.append('             old log10 likelihood       = %10.3e\n' % L0)
                out.append('             log10 difference (new-old) = %10.3e (criteria %e)\n' % (L1 - L0, eps))
                out.append('             maximum frequency change   = %10.3e\n' % max(changes))
                out.append('             sum of frequency change    = %10.3e\n' % total)
            going_on = abs(L1 - L0) > eps
            L0 = L1
            current = nxt
            if not going_on:
                break
        f = current
    if report:
        out.append('Number of iterations to get results                 =  %d\n' % iterations)
    return L0, f, params


# ---------------------------------------------------------------------------------------------
# Starting frequencies and the summary of a fit.

def initial_frequencies(problem, method, allele_frequency, rng):
    if method == 1:
        return problem.product_frequencies(allele_frequency)
    if method == 2:
        values = [rng.uniform() for _ in range(problem.H)]
        total = 0.0
        for v in values:
            total += v
        return [v / total for v in values]
    return [1.0 / problem.H] * problem.H


def summarise_fit(problem, f):
    """Order by decreasing frequency, non-zero count, estimated allele frequencies, no-LD frequencies."""
    order = heap_sort(f, True)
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
    return order, nonzero, p, problem.product_frequencies(p)


# ---------------------------------------------------------------------------------------------
# Reports.

def print_p_value_of_LRC(out, df, lrc):
    statistic = 2.0 * LN10 * lrc if lrc >= 0.0 else 0.0
    p_value = 1.0 if df <= 0 else chi_p(df, statistic)
    out.append('\nStatistic for chi-square test by LRC = %.4f\n' % statistic)
    out.append('                   degree_of_freedom = %d\n' % df)
    out.append('                             p_value = %.4e\n' % p_value)


def print_allele_table(out, problem, loci, input_p, estimate_p):
    core.print_allele_table(out, problem, loci, input_p, estimate_p)


def print_frequency_with_parameters(out, problem, loci, state):
    f, f0, g = state.frequency, state.null_frequency, state.noLD
    out.append('\nEstimated haplotype frequency : Loci ' + ''.join(' %d' % (l + 1) for l in problem.selected) + '\n')
    out.append('     No       p     p_0  p_noLD       D   sum p  haplotype\n')
    sp = s0 = sg = sd = 0.0
    for i in range(state.nonzero):
        h = state.order[i]
        d = f[h] - g[h]
        sp += f[h]
        s0 += f0[h]
        sg += g[h]
        sd += d
        out.append('%7d %7.4f %7.4f %7.4f %7.4f %7.4f  ' % (i + 1, f[h], f0[h], g[h], d, sp))
        out.append(haplotype_text(problem, loci, problem.haplotypes[h]) + '\n')
    out.append('  Total %7.4f %7.4f %7.4f %7.4f\n' % (sp, s0, sg, sd))


def odds_ratio(params, mode):
    q0, q1 = params.penetrance[0], params.penetrance[1]
    if mode == 3 or not 1.0 - q1 > 0.0 or not q0 > 0.0:
        return -1.0
    return (q1 / (1.0 - q1)) * (1.0 - q0) / q0


def odds_text_8(x):
    if x < 0.0:
        return '      NA'
    if x < 1000.0:
        return '%8.4f' % x
    if x < 10000.0:
        return '%8.3f' % x
    return '%8.1e' % x


def odds_text_7(x):
    if x < 0.0:
        return '     NA'
    if x < 100.0:
        return '%7.4f' % x
    if x < 1000.0:
        return '%7.3f' % x
    if x < 10000.0:
        return '%7.2f' % x
    return '%7.0e' % x


def print_contingency_table(out, params, mode, group, opt):
    cc = params.class_count
    out.append('\nCorresponding contengency table\n')
    out.append('    Diplotype Configuration   Phenotype 0   Phenotype 1\n')
    if mode == 3:
        labels = ['   with no target haplotype   ', '   with 1 target haplotype    ', '   with 2 target haplotypes   ']
    else:
        labels = ['   with no target haplotype   ', '      with target haplotype   ']
    t0 = t1 = 0.0
    for k, label in enumerate(labels):
        out.append(label + '%11.2f   %11.2f   %11.2f\n' % (cc[k][0], cc[k][1], cc[k][0] + cc[k][1]))
        t0 += cc[k][0]
        t1 += cc[k][1]
    out.append('                              %11.2f   %11.2f   %11.2f\n' % (t0, t1, t0 + t1))
    if mode == 3:
        return
    if opt.confidence_interval:
        out.append('  Odds ratio for case-control study = %s  %3.0f%% CI: ' % (odds_text_8(group.odds_ratio),
                                                                          opt.confidence_level * 100))
        out.append('%s -' % odds_text_8(group.odds_ratio_ci[0]))
        out.append(odds_text_8(group.odds_ratio_ci[1]) + '\n')
    else:
        out.append('  Odds ratio for case-control study = %s\n' % odds_text_8(group.odds_ratio))


def print_penetrances(out, params, mode, ci, level, confidence):
    q = params.penetrance
    out.append('\nEstimated penetrance\n')
    if mode == 3:
        texts = ['  Penetrance for no target haplotype  = ', '  Penetrance for 1 target haplotype   = ',
                 '  Penetrance for 2 target haplotypes  = ']
        rows = [0, 1, 2]
    else:
        texts = ['  Penetrance for target haplotype     = ', '  Penetrance for the other haplotypes = ']
        rows = [1, 0]
    for text, k in zip(texts, rows):
        if confidence:
            out.append(text + '%6.4f  %3.0f%% CI: %6.4f - %6.4f\n' % (q[k], level * 100, ci[k][0], ci[k][1]))
        else:
            out.append(text + '%6.4f\n' % q[k])


def print_count_for_QTL(out, params, mode):
    cc = params.class_count
    out.append('\nCount of diplotype configuration\n')
    out.append('    Diplotype Configuration       count\n')
    out.append('   with no target haplotype   %9.2f\n' % cc[0][0])
    classes = 2
    if mode == 3:
        classes = 3
        out.append('   with 1 target haplotype    %9.2f\n' % cc[1][0])
        out.append('   with 2 target haplotypes   %9.2f\n' % cc[2][0])
    else:
        out.append('      with target haplotype   %9.2f\n' % cc[1][0])
    total = 0.0
    for k in range(classes):
        total += cc[k][0]
    out.append('                              %9.2f\n' % total)


def print_QTL_parameters(out, params, mode, ci, level, confidence):
    out.append('\nEstimated QTL parameters \n')
    mean = params.absolute_mean()
    sd_line = '  QTL standard deviation                          = '
    if mode == 3:
        lines = [('  QTL mean value with no target haplotype         = ', mean[0], 0),
                 ('  QTL mean value with 1 target haplotype          = ', mean[1], 1),
                 ('  QTL mean value with 2 target haplotypes         = ', mean[2], 2),
                 (sd_line, params.sigma, 3)]
    elif confidence:
        lines = [('  QTL mean value for the target haplotype         = ', mean[1], 1),
                 ('  QTL mean value for the other haplotypes         = ', mean[0], 0),
                 (sd_line, params.sigma, 2)]
    else:
        lines = [('  QTL mean value for the other haplotypes         = ', mean[0], 0),
                 ('  QTL mean value for the target haplotype         = ', mean[1], 1),
                 (sd_line, params.sigma, 2)]
    for text, value, pair in lines:
        if confidence:
            out.append(text + '%7.4f  %3.0f%% CI: %7.4f - %7.4f\n' % (value, level * 100, ci[pair][0], ci[pair][1]))
        else:
            out.append(text + '%7.4f\n' % value)
    cs = params.class_sigma
    if mode == 3:
        out.append('  QTL standard deviation with no target haplotype = %7.4f\n' % cs[0])
        out.append('  QTL standard deviation with 1 target haplotype  = %7.4f\n' % cs[1])
        out.append('  QTL standard deviation with 2 target haplotypes = %7.4f\n' % cs[2])
    else:
        out.append('  QTL standard deviation for the other haplotypes = %7.4f\n' % cs[0])
        out.append('  QTL standard deviation for the target haplotype = %7.4f\n' % cs[1])


def print_diplotypes(out, problem, loci, subjects, weights, heading, with_frequency, same_as):
    """Diplotype configurations of every subject used; weights(i, g) gives (probabilities, total)."""
    out.append(heading + ''.join(' %d' % (l + 1) for l in problem.selected) + '\n')
    if with_frequency:
        out.append('     No       name  phenotype  No probability  pop. freq.  diplotype configuration\n')
    else:
        out.append('     No       name  phenotype  No probability  diplotype configuration\n')
    first_with = {}
    for i, s in enumerate(subjects):
        g = problem.subject_entry[i]
        if g < 0:
            continue
        earlier = first_with.get(g)
        if g not in first_with:
            first_with[g] = i + 1
        q, total = weights(i, g)
        pairs = problem.genotypes[g][2]
        for rank, k in enumerate(heap_sort(q, True)):
            if q[k] < NONZERO:
                break
            a, b = pairs[k]
            if with_frequency:
                if rank == 0:
                    out.append('%7d %10s %10d %3d     %7.4f     %7.4f  ' % (i + 1, s.name, s.phenotype, 1, q[k],
                                                                        q[k] * total))
                else:
                    out.append('                              %3d     %7.4f     %7.4f  ' % (rank + 1, q[k], q[k] * total))
            else:
                if rank == 0:
                    out.append('%7d %10s %10.3e %3d     %7.4f  ' % (i + 1, s.name, s.value, 1, q[k]))
                else:
                    out.append('                              %3d     %7.4f  ' % (rank + 1, q[k]))
            out.append(haplotype_text(problem, loci, problem.haplotypes[a]) + ' '
                       + haplotype_text(problem, loci, problem.haplotypes[b]))
            if rank == 0 and same_as and earlier is not None:
                out.append(' same as subject %d' % earlier)
            out.append('\n')


def frequency_weights(problem, f):
    def weights(i, g):
        q = [f[a] * f[b] for a, b in problem.genotypes[g][2]]
        total = 0.0
        for x in q:
            total += x
        return [x / total for x in q], total
    return weights


def print_outliers(out, entries, total, by_genotype, subjects, problem):
    """entries: (value, subjects, key) in any order; the report of the distribution and fences."""
    out.append('\nDistribution of log10 likelihood of each subject\n')
    out.append('  order  log10 likelihood     N  sum N\n')
    n = len(entries)
    if n == 0:
        return
    order = heap_sort([e[0] for e in entries], False)
    ranked = [entries[k] for k in order]
    position = [int(0.25 * total + 0.5), int(0.5 * total + 0.5), int(0.75 * total + 0.5)]
    if not by_genotype:
        position = [min(p, n - 1) for p in position]
    labels = ['  1st quartile', '  Median', '  3rd quartile']
    quartile = [ranked[-1][0]] * 3
    found = [False] * 3
    running = 0
    for r, (value, count, _) in enumerate(ranked):
        running += count
        line = '%7d %17.5e %5d %6d' % (r + 1, value, count, running)
        for k in range(3):
            here = running >= position[k] if by_genotype else r == position[k]
            if not found[k] and here:
                found[k] = True
                quartile[k] = value
                line += labels[k]
        out.append(line + '\n')
    iqr = quartile[2] - quartile[0]
    out.append('\n  IQR (3rd quartile - 1st quartile) = %12.5e\n' % iqr)

    def listing(entry):
        value, _, key = entry
        if by_genotype:
            for i, s in enumerate(subjects):
                if problem.subject_entry[i] == key:
                    out.append("    Subject '%s', log10 likelihood = %12.5e\n" % (s.name, value))
        else:
            out.append("    Subject '%s', log10 likelihood = %12.5e\n" % (subjects[key].name, value))

    inner, outer = quartile[0] - 1.5 * iqr, quartile[0] - 3.0 * iqr
    out.append('  Inner fence of 1st quartile       = %12.5e\n' % inner)
    out.append('  Outer fence of 1st quartile       = %12.5e\n' % outer)
    far = outside = False
    for entry in ranked:
        if not entry[0] < inner:
            break
        if entry[0] < outer:
            if not far:
                out.append('  Far out of 1st quartile\n')
            far = True
        else:
            if not outside:
                out.append('  Outside data of 1st quartile\n')
            outside = True
        listing(entry)
    inner, outer = quartile[2] + 1.5 * iqr, quartile[2] + 3.0 * iqr
    out.append('  Inner fence of 3rd quartile       = %12.5e\n' % inner)
    out.append('  Outer fence of 3rd quartile       = %12.5e\n' % outer)
    if inner < 0.0:
        far = outside = False
        for entry in reversed(ranked):
            if not entry[0] > inner:
                break
            if entry[0] > outer:
                if not far:
                    out.append('  Far out of 3st quartile\n')
                far = True
            else:
                if not outside:
                    out.append('  Outside data of 3st quartile\n')
                outside = True
            listing(entry)


# ---------------------------------------------------------------------------------------------
# Likelihood-based confidence limits: bracketing by halving towards the bound (penetrances, odds
# ratio) or by steps of 0.2 sigma (trait parameters), then bisection to 0.00001 or until no double
# lies between the ends.

TOLERANCE = 0.00001


def ci_threshold(df, level, maximum):
    return maximum - chi_statistic(df, 1.0 - level) / (2.0 * LN10)


def bisect(a, o, h, evaluate):
    while abs(a - o) > TOLERANCE:
        m = (a + o) / 2.0
        if m == a or m == o:
            break   # no double between the ends (a large value): the interval cannot shrink
        if evaluate(m) > h:
            a = m
        else:
            o = m
    return (a + o) / 2.0


def bracket_towards(e, b, h, evaluate):
    a = e
    x = (e + b) / 2.0
    while abs(x - b) > TOLERANCE:
        if evaluate(x) < h:
            return a, x
        a = x
        closer = (x + b) / 2.0
        if closer == x or closer == b:
            break
        x = closer
    return None


def penetrance_limits(model, classes, params, f, mode, df, level):
    h = ci_threshold(df, level, model.likelihood(classes, params, f))
    limits = [[0.0, 0.0] for _ in range(4)]
    for j in range(3 if mode == 3 else 2):
        e = params.penetrance[j]

        def evaluate(x):
            trial = params.copy()
            trial.penetrance[j] = x
            trial.non_penetrance[j] = 1.0 - x
            return model.likelihood(classes, trial, f)
        for side, bound in enumerate((0.0, 1.0)):
            found = bracket_towards(e, bound, h, evaluate)
            limits[j][side] = bisect(found[0], found[1], h, evaluate) if found else bound
    return limits


def odds_ratio_limits(model, classes, params, f, mode, df, level):
    cc = params.class_count
    U0, A0, U1, A1 = cc[0][0], cc[0][1], cc[1][0], cc[1][1]
    T0, T1 = U0 + A0, U1 + A1
    if mode == 3 or T1 == 0.0 or T0 == 0.0:
        return [-1.0, -1.0]
    h = ci_threshold(df, level, model.likelihood(classes, params, f))
    last = [None]

    def place(d):
        trial = params.copy()
        trial.penetrance[0] = (A0 - d) / T0
        trial.non_penetrance[0] = 1.0 - trial.penetrance[0]
        trial.penetrance[1] = (A1 + d) / T1
        trial.non_penetrance[1] = 1.0 - trial.penetrance[1]
        last[0] = trial
        return trial

    def evaluate(d):
        return model.likelihood(classes, place(d), f)
    limits = [-1.0, -1.0]
    for side, D in enumerate((-min(U0, A1), min(A0, U1))):
        if abs(D / 2.0 - D) <= TOLERANCE:
            continue
        found = bracket_towards(0.0, D, h, evaluate)
        if found:
            bisect(found[0], found[1], h, evaluate)
        else:
            place(D)
        limits[side] = odds_ratio(last[0], mode)
    return limits


def QTL_limits(model, classes, params, f, mode, df, level):
    classes_count = 3 if mode == 3 else 2
    maximum = model.likelihood(classes, params, f)
    h = ci_threshold(df, level, maximum)
    step = 0.2 * params.sigma
    limits = [[0.0, 0.0] for _ in range(4)]
    assert step > 0.0 and math.isfinite(maximum)
    for j in range(classes_count + 1):
        e = params.mean[j] if j < classes_count else params.sigma

        def evaluate(x):
            trial = params.copy()
            if j < classes_count:
                trial.mean[j] = x
            else:
                trial.sigma = x
            value = model.likelihood(classes, trial, f)
            return value
        for side in range(2):
            s = -step if side == 0 else step
            a = e
            x = e + s
            steps = 1
            while evaluate(x) >= h:
                assert steps < 1000, 'the stepping did not leave the interval'
                a = x
                x = x + s
                steps += 1
            limits[j][side] = bisect(a, x, h, evaluate)
            if j < classes_count:
                limits[j][side] += params.origin   # the means are searched from their origin
    return limits


# ---------------------------------------------------------------------------------------------
# The association driver: every mode, every group; alternative and null estimates, restarts.

class Group:
    def __init__(self, pattern, mask, members=0):
        self.pattern = pattern
        self.mask = mask
        self.members = members
        self.statistic = 0.0
        self.p_value = 0.0
        self.parameter = [0.0, 0.0, 0.0, 0.0]
        self.parameter_ci = [[0.0, 0.0] for _ in range(4)]
        self.odds_ratio = 0.0
        self.odds_ratio_ci = [0.0, 0.0]


class State:
    """What the set and the driver hold between the steps of one call."""


def association(out, kind, subjects, loci, opt, rng, selected, groups, window_entries=None):
    P = 1 if opt.full_report and (not opt.test_of_haplotype_set or opt.extra_message) else 0
    R = opt.LRC_search_detail if P else 0
    problem = pack(out, subjects, loci, selected, opt)
    assert problem.N > 0
    if opt.full_report:
        out.append('\nNumber of effective subjects to be used             =  %d\n' % problem.N)
        out.append('Number of genotype for EM calculation               =  %d\n' % len(problem.genotypes))
        if problem.unknown > 0:
            out.append('Number of phenotype unknown subjects to be used     =  %d\n' % problem.unknown)
        out.append('Number of possible haplotypes in the problem        =  %d\n' % problem.H)
    model = PenetranceModel(problem, subjects, opt) if kind == 'penetrance' else QTLModel(problem, subjects, opt)
    if kind == 'QTL':
        values = {s.value for i, s in enumerate(subjects) if s.phenotype >= 0 and problem.subject_entry[i] >= 0}
        assert len(values) > 1, 'constant trait: the run ends with an error'
    input_p = [loci[l].p for l in selected]
    st = State()
    st.allele_frequency = list(input_p)
    st.order = list(range(problem.H))
    st.nonzero = 0
    st.noLD = [0.0] * problem.H
    st.frequency = None
    st.null_frequency = None
    st.params = Parameters()
    if opt.maximum_LRC_search > 0 and opt.full_report:
        out.append('Restart count to search maximum LRC                 =  %d\n' % opt.maximum_LRC_search)
    null_classes = class_table(problem, 0, 0, 0)

    def print_parameters(mode, group, confidence):
        if kind == 'penetrance':
            print_penetrances(out, st.params, mode, group.parameter_ci, opt.confidence_level, confidence)
        else:
            print_QTL_parameters(out, st.params, mode, group.parameter_ci, opt.confidence_level, confidence)

    def print_state(mode, group):
        print_allele_table(out, problem, loci, input_p, st.allele_frequency)
        print_frequency_with_parameters(out, problem, loci, st)
        print_parameters(mode, group, 0)

    for m, mode in enumerate(opt.modes):
        heading = opt.full_report
        first_group = True
        group_p = []
        for group in groups:
            classes = class_table(problem, mode, group.pattern, group.mask)
            df = DEGREES[mode]
            if heading:
                out.append(HEADINGS[mode])
            heading = False
            if P and opt.maximum_LRC_search > 0:
                out.append('Information for first EM iteration of given initialization method as follows\n')
            start = initial_frequencies(problem, opt.initialize, st.allele_frequency, rng)
            new_null = opt.initialize == 2 or first_group
            alternative, st.frequency, st.params = trait_EM(model, classes, mode, start, opt, P, out)
            if new_null:
                first_group = False
                st.order, st.nonzero, st.allele_frequency, st.noLD = summarise_fit(problem, st.frequency)
                noLD_L = model.likelihood(classes, st.params, st.noLD)
                if P:
                    out.append('log10 likelihood assuming no linkage disequilibrium = %13.6e\n' % noLD_L)
                st.mode_null, st.null_frequency, _ = trait_EM(model, null_classes, 0, start, opt, 0, out)
                model.mode = mode
            null_L = st.mode_null
            lrc = alternative - null_L
            if P:
                out.append('log10 likelihood assuming no association            = %13.6e\n' % null_L)
                out.append('Final log10 Likelihood                              = %13.6e\n' % alternative)
                out.append('Likelihood Ratio Criteria (LRC)                     = %13.6e\n' % lrc)
            if opt.maximum_LRC_search > 0:
                if R:
                    print_state(mode, group)
                if P:
                    out.append('\nInformation of restart to search maximum LRC\n')
                tolerance = 2.0 * math.log10(opt.criteria) * abs(alternative)
                equal_alt = equal_null = best_alt = best_null = 0
                for r in range(1, opt.maximum_LRC_search + 1):
                    if R:
                        out.append('\nRestart No. %d\n' % r)
                    start_r = initial_frequencies(problem, 2, None, rng)
                    Lr, fr, pr = trait_EM(model, classes, mode, start_r, opt, R, out)
                    order_r, nonzero_r, p_r, g_r = summarise_fit(problem, fr)
                    noLD_r = model.likelihood(classes, pr, g_r)
                    if R:
                        out.append('log10 likelihood assuming no linkage disequilibrium = %13.6e\n' % noLD_r)
                    Ln, fn, _ = trait_EM(model, null_classes, 0, start_r, opt, 0, out)
                    model.mode = mode
                    if R:
                        out.append('log10 likelihood assuming no association            = %13.6e\n' % Ln)
                        out.append('Final log10 Likelihood                              = %13.6e\n' % Lr)
                    d = Lr - alternative
                    if abs(d) < tolerance:
                        equal_alt += 1
                    elif d > tolerance:
                        st.frequency, st.noLD, st.allele_frequency, st.order, st.nonzero = fr, g_r, p_r, order_r, nonzero_r
                        st.params = pr
                        alternative = Lr
                        best_alt = r
                        equal_alt = 0
                        if P:
                            out.append('Restart No. %5d : Likelihood for alternative      = %13.6e\n' % (r, Lr))
                        if R:
                            print_state(mode, group)
                    d = Ln - null_L
                    if abs(d) < tolerance:
                        equal_null += 1
                    elif d > tolerance:
                        st.null_frequency = fn
                        null_L = Ln
                        best_null = r
                        equal_null = 0
                        if P:
                            out.append('Restart No. %5d : Likelihood for null             = %13.6e\n' % (r, Ln))
                        if R:
                            print_state(mode, group)
                lrc = alternative - null_L
                if P:
                    out.append('  Final Likelihood for alternative hypothesis       = %13.6e at %d\n'
                               % (alternative, best_alt))
                    out.append('  Same Likelihood came out %d times\n' % equal_alt)
                    out.append('  Final Likelihood for null hypothesis              = %13.6e at %d\n'
                               % (null_L, best_null))
                    out.append('  Same Likelihood came out %d times\n' % equal_null)
                    out.append('  Final LRC                                         = %13.6e\n' % lrc)

            group.statistic = lrc * 2.0 * LN10 if lrc >= 0.0 else 0.0
            group.p_value = chi_p(df, group.statistic)
            if kind == 'penetrance':
                group.parameter[:3] = st.params.penetrance
                group.odds_ratio = odds_ratio(st.params, mode)
            else:
                group.parameter = st.params.absolute_mean() + [st.params.sigma]
            group_p.append(group.p_value)
            if opt.confidence_interval:
                if kind == 'penetrance':
                    group.parameter_ci = penetrance_limits(model, classes, st.params, st.frequency, mode, df,
                                                           opt.confidence_level)
                    group.odds_ratio_ci = odds_ratio_limits(model, classes, st.params, st.frequency, mode, df,
                                                            opt.confidence_level)
                else:
                    group.parameter_ci = QTL_limits(model, classes, st.params, st.frequency, mode, df,
                                                    opt.confidence_level)
            if P:
                print_p_value_of_LRC(out, df, lrc)
                if kind == 'penetrance':
                    print_contingency_table(out, st.params, mode, group, opt)
                else:
                    print_count_for_QTL(out, st.params, mode)
                print_parameters(mode, group, opt.confidence_interval)
                print_allele_table(out, problem, loci, input_p, st.allele_frequency)
                print_frequency_with_parameters(out, problem, loci, st)
                if opt.outlier:
                    if kind == 'penetrance':
                        values = model.genotype_likelihoods(classes, st.params, st.frequency)
                        entries = [(values[g], int(count), g) for g, (_, count, _) in enumerate(problem.genotypes)]
                        print_outliers(out, entries, sum(e[1] for e in entries), True, subjects, problem)
                    else:
                        entries = []
                        # Only subjects with a trait value that took part in the fit.
                        for i, s in enumerate(subjects):
                            if s.phenotype < 0 or problem.subject_entry[i] < 0:
                                continue
                            value = model.subject_likelihood(i, classes, st.params, st.frequency)
                            entries.append((value, 1, i))
                        print_outliers(out, entries, len(entries), False, subjects, problem)
                if opt.diplotype_output:
                    f = st.frequency
                    if kind == 'penetrance':
                        print_diplotypes(out, problem, loci, subjects,
                                         lambda i, g: model.posterior(g, classes, st.params, f, subjects[i].phenotype),
                                         '\nEstimated incidence rate for each diplotype configuration with phenotype '
                                         ': Loci ', True, False)
                    else:
                        plain = frequency_weights(problem, f)

                        def qtl_weights(i, g):
                            if subjects[i].phenotype >= 0:
                                return model.posterior_of_value(g, classes, st.params, f, subjects[i].value)
                            return plain(i, g)
                        print_diplotypes(out, problem, loci, subjects, qtl_weights,
                                         '\nEstimated incidence rate for each diplotype configuration with QTL : Loci ',
                                         False, True)
                    print_diplotypes(out, problem, loci, subjects, frequency_weights(problem, f),
                                     '\nEstimated diplotype configuration probability without phenotype : Loci ', True,
                                     False)

        if opt.test_of_haplotype_set:
            order = heap_sort(group_p, False) if groups else []
            if window_entries is not None:
                entry = window_entries[m]
                if groups:
                    best = groups[order[0]]
                    entry.statistic, entry.p_value = best.statistic, best.p_value
                    entry.parameter = list(best.parameter)
                    entry.text = haplotype_text(problem, loci, best.pattern, best.mask)
                else:
                    entry.statistic, entry.p_value, entry.text = 0.0, 1.0, ''
            if opt.full_report:
                print_group_table(out, kind, problem, loci, groups, order, mode, opt)


def print_group_table(out, kind, problem, loci, groups, order, mode, opt):
    out.append('\nResult of association test with haplotype set\n')
    level = opt.confidence_level * 100
    if kind == 'penetrance':
        if mode == 3:
            out.append('  No.  statistics     P value      q0      q1      q2  haplotype set\n')
        else:
            out.append('  No.  statistics     P value      q-      q+      OR* haplotype set\n')
        for k in order:
            g = groups[k]
            if mode == 3:
                out.append('%5d %11.4f %11.4e %7.4f %7.4f %7.4f  ' % (k + 1, g.statistic, g.p_value, g.parameter[0],
                                                                      g.parameter[1], g.parameter[2]))
            else:
                out.append('%5d %11.4f %11.4e %7.4f %7.4f %s  ' % (k + 1, g.statistic, g.p_value, g.parameter[0],
                                                                   g.parameter[1], odds_text_7(g.odds_ratio)))
            out.append(haplotype_text(problem, loci, g.pattern, g.mask) + '\n')
        if opt.confidence_interval:
            out.append('\n %3.0f%% confidence interval of estimates\n' % level)
            if mode == 3:
                out.append('  No.      CI of q0         CI of q1         CI of q2     haplotype set\n')
            else:
                out.append('  No.      CI of q-         CI of q+          CI of OR*      haplotype set\n')
            for k in order:
                g = groups[k]
                ci = g.parameter_ci
                if mode == 3:
                    out.append('%5d  %6.4f - %6.4f  %6.4f - %6.4f  %6.4f - %6.4f  ' % (
                        k + 1, ci[0][0], ci[0][1], ci[1][0], ci[1][1], ci[2][0], ci[2][1]))
                else:
                    out.append('%5d  %6.4f - %6.4f  %6.4f - %6.4f %s - ' % (k + 1, ci[0][0], ci[0][1], ci[1][0],
                                                                          ci[1][1], odds_text_8(g.odds_ratio_ci[0])))
                    out.append('%s  ' % odds_text_8(g.odds_ratio_ci[1]))
                out.append(haplotype_text(problem, loci, g.pattern, g.mask) + '\n')
        if mode != 3:
            out.append('\n  * Odds ratio for case-control study\n')
        return
    if mode == 3:
        out.append('  No.  statistics     P value         mu0         mu1         mu2          SD  haplotype set\n')
    else:
        out.append('  No.  statistics     P value         mu-         mu+          SD  haplotype set\n')
    for k in order:
        g = groups[k]
        if mode == 3:
            out.append('%5d %11.4f %11.4e %11.4e %11.4e %11.4e %11.4e  ' % (
                k + 1, g.statistic, g.p_value, g.parameter[0], g.parameter[1], g.parameter[2], g.parameter[3]))
        else:
            out.append('%5d %11.4f %11.4e %11.4e %11.4e %11.4e  ' % (
                k + 1, g.statistic, g.p_value, g.parameter[0], g.parameter[1], g.parameter[3]))
        out.append(haplotype_text(problem, loci, g.pattern, g.mask) + '\n')
    if opt.confidence_interval:
        out.append('\n %3.0f%% confidence interval of estimates\n' % level)
        if mode == 3:
            out.append('  No.           CI of mu0                  CI of mu1                  CI of mu2             '
                       '     CI of SD          haplotype set\n')
        else:
            out.append('  No.           CI of mu-                  CI of mu+                  CI of SD          '
                       'haplotype set\n')
        for k in order:
            g = groups[k]
            pairs = 4 if mode == 3 else 3
            out.append('%5d ' % (k + 1) + ''.join(' %11.4e - %11.4e ' % tuple(g.parameter_ci[j]) for j in range(pairs))
                       + ' ')
            out.append(haplotype_text(problem, loci, g.pattern, g.mask) + '\n')


# ---------------------------------------------------------------------------------------------
# Haplotype inference (frequency-only model), with the full report or silently.

def infer(out, subjects, loci, opt, rng, selected):
    """Runs the inference; returns (problem, kept fit)."""
    core_opt = {'criteria': opt.criteria, 'extra_message': opt.extra_message}
    full = opt.full_report
    detail = opt.LRC_search_detail if full else 0
    problem = core.Problem([(s.name, s.phenotype, s.row) for s in subjects], loci, selected, opt.reject_missing, out)
    problem.index_haplotypes()
    if full:
        out.append('\nNumber of effective subjects to be used             =  %d\n' % problem.N)
        out.append('Number of genotype for EM calculation               =  %d\n' % len(problem.genotypes))
        out.append('Number of possible haplotypes in the problem        =  %d\n' % problem.H)
    if detail:
        out.append('Restart count to search maximum LRC                 =  %d\n' % opt.maximum_LRC_search)
        out.append('\nInformation for first EM iteration of given initialization method as follows\n')
    input_p = [loci[l].p for l in selected]
    L, f = problem.em(core_opt, opt.initialize, input_p, rng, full, out)
    fit = core.summarise(problem, L, f)
    if full:
        out.append('log10 likelihood assuming no linkage disequilibrium = %13.6e\n' % fit['L0'])
        core.fit_lines(out, fit)
    best = fit
    lrc = fit['L'] - fit['L0']
    if opt.maximum_LRC_search > 0:
        if detail:
            core.print_allele_table(out, problem, loci, input_p, fit['p'])
            core.print_frequency_table(out, problem, loci, fit)
        if full:
            out.append('\nInformation of restart to search maximum LRC\n')
        tol = abs(lrc) * 2.0 * math.log10(opt.criteria)
        best_number = equal = 0
        for i in range(1, opt.maximum_LRC_search + 1):
            if detail:
                out.append('\nRestart No. %d\n' % i)
            Li, fi = problem.em(core_opt, 2, input_p, rng, detail, out)
            trial = core.summarise(problem, Li, fi)
            if detail:
                out.append('log10 likelihood assuming no linkage disequilibrium = %13.6e\n' % trial['L0'])
                core.fit_lines(out, trial)
            d = (trial['L'] - trial['L0']) - lrc
            if abs(d) < tol:
                equal += 1
            elif d > tol:
                best = trial
                lrc = trial['L'] - trial['L0']
                equal = 0
                best_number = i
                if full:
                    out.append('Restart No. %5d : LRC maximum                     = %13.6e\n' % (i, lrc))
                if detail:
                    core.print_allele_table(out, problem, loci, input_p, best['p'])
                    core.print_frequency_table(out, problem, loci, best)
        if full:
            out.append('  Final LRC                                         = %13.6e at %d\n' % (lrc, best_number))
            out.append('  Same LRC came out %d times\n' % equal)
    if full:
        print_p_value_of_LRC(out, ld_degrees(loci, selected), lrc)
        core.print_allele_table(out, problem, loci, input_p, best['p'])
        core.print_frequency_table(out, problem, loci, best)
        assert not opt.outlier and not opt.diplotype_output, 'inference outliers and diplotypes are not modelled'
    return problem, best


# ---------------------------------------------------------------------------------------------
# htSNPs and SNP anchored haplotype sets.

class CommonHaplotypes:
    """The solved problem cut to its leading haplotypes (decreasing frequency)."""

    def __init__(self, problem, fit, opt):
        if opt.frequency_criteria < 0.0:
            opt.frequency_criteria = 5.0 * (1.0 / problem.N)
        t = opt.frequency_criteria
        count = 0
        while count < fit['nonzero'] and fit['f'][fit['order'][count]] >= t:
            count += 1
        assert count <= MAX_LOCI
        self.codes = [problem.haplotypes[h] for h in fit['order'][:count]]
        self.frequency = [fit['f'][h] for h in fit['order'][:count]]
        self.U = count
        self.L = problem.L


def omit_redundant_locus(common, allele, candidate, start):
    k = len(candidate)
    best = k
    remembered = None
    if k <= start:
        return k, candidate
    for d in range(start, k):
        rest = candidate[:d] + candidate[d + 1:]
        words = [tuple(allele[s][c] for c in rest) for s in range(common.U)]
        if common.U == 1 or len(set(words)) == common.U:
            r, chosen = omit_redundant_locus(common, allele, rest, d)
            if r < best:
                best = r
                remembered = chosen[:r]
    if remembered is not None:
        candidate = remembered + candidate[len(remembered):]
    return best, candidate


def get_htSNP_loci(out, common, loci, selected, opt):
    U, L = common.U, common.L
    allele = [[(code >> (L - 1 - j)) & 1 for j in range(L)] for code in common.codes]
    pattern = [''.join(str(allele[s][j]) for s in range(U)) for j in range(L)]
    complement = [p.translate(str.maketrans('01', '10')) for p in pattern]
    status = ['not'] * L   # 'not', 'informative' or the position of the locus it is the same as
    for j in range(L):
        if U > 1 and any(allele[s][j] != allele[0][j] for s in range(U)):
            status[j] = 'informative'
    for j in range(L):
        if status[j] != 'informative':
            continue
        for i in range(j + 1, L):
            if status[i] == 'informative' and pattern[i] in (pattern[j], complement[j]):
                status[i] = j
    candidates = []
    frequency = []
    # The loci that open a group are fixed before the pass; a representative moved to a later
    # locus takes the place of its group's opener.
    openers = [j for j in range(L) if status[j] == 'informative']
    for j in openers:
        m = j
        f = loci[selected[j]].p
        for i in range(L):
            if status[i] == j and loci[selected[i]].p < f:
                m = i
                f = loci[selected[i]].p
        if m != j:
            for i in range(L):
                if status[i] == j:
                    status[i] = m
            status[m] = 'informative'
            status[j] = m
        candidates.append(m)
        frequency.append(f)
    if opt.full_report:
        out.append('\nhtSNP defined by haplotype  \n  locus  locus pattern\n')
        for j in range(L):
            out.append('%7d  ' % (selected[j] + 1))
            out.append(''.join(loci[selected[j]].names[allele[s][j]] for s in range(U)))
            if status[j] == 'not':
                out.append(' : not informative\n')
            elif status[j] == 'informative':
                out.append(' : informative\n')
            else:
                out.append(' : same as locus %d\n' % (selected[status[j]] + 1))
    order = heap_sort(frequency, True)
    ordered = [candidates[k] for k in order]
    count, ordered = omit_redundant_locus(common, allele, ordered, 0)
    htsnp = sorted(ordered[:count])
    if opt.full_report:
        out.append('\nFinal htSNP loci :' + ''.join(' %d' % (selected[j] + 1) for j in htsnp) + '\n')
    return htsnp


def set_htSNP_loci(out, selected, opt):
    htsnp = [j for j, locus in enumerate(selected) if locus + 1 in opt.select_htSNP]
    if opt.full_report:
        out.append('\nSpecified htSNP loci :' + ''.join(' %d' % (selected[j] + 1) for j in htsnp) + '\n')
    return htsnp


def find_sets(common, htsnp):
    L, U, H = common.L, common.U, len(htsnp)
    bit = [1 << (L - 1 - j) for j in htsnp]
    htsnp_mask = 0
    for b in bit:
        htsnp_mask |= b
    groups = []

    def members(pattern, mask):
        value = 0
        for i, code in enumerate(common.codes):
            if code & mask == pattern:
                value |= 1 << i
        return value

    def offer(pattern, mask, by_pattern=False):
        m = members(pattern, mask)
        if m == 0:
            return
        for g in groups:
            if (by_pattern and g.pattern == pattern and g.mask == mask) or (not by_pattern and g.members == m):
                return
        groups.append(Group(pattern, mask, m))

    full_mask = (1 << L) - 1 if L < 32 else 0xFFFFFFFF
    for code in common.codes:
        offer(code, full_mask)
    for v in range(2 ** H):
        pattern = 0
        for j in range(H):
            if v >> j & 1:
                pattern |= bit[j]
        offer(pattern, htsnp_mask, by_pattern=True)
    for j in range(H):
        offer(bit[j], bit[j])
        offer(0, bit[j])
    for v in range(2, 3 ** H - 1):
        pattern = 0
        mask = htsnp_mask
        x = v
        for j in range(H):
            digit = x % 3
            x //= 3
            if digit == 1:
                pattern |= bit[j]
            elif digit == 2:
                mask &= ~bit[j]
        offer(pattern, mask)
    return groups, htsnp_mask


def set_haplotype_set(out, common, problem, loci, selected, opt):
    htsnp = set_htSNP_loci(out, selected, opt) if opt.select_htSNP else get_htSNP_loci(out, common, loci, selected, opt)
    htsnp_mask = 0
    for j in htsnp:
        htsnp_mask |= 1 << (common.L - 1 - j)
    if opt.full_report:
        out.append('\nHaplotype represented by htSNP\n     No       p   sum p  haplotype\n')
        total = 0.0
        for i, code in enumerate(common.codes):
            total += common.frequency[i]
            out.append('%7d %7.4f %7.4f  ' % (i + 1, common.frequency[i], total))
            out.append(haplotype_text(problem, loci, code) + ' => ' + haplotype_text(problem, loci, code, htsnp_mask)
                       + '\n')
    groups = find_sets(common, htsnp)[0] if opt.test_of_haplotype_set else []
    if opt.test_of_haplotype_set and opt.full_report:
        out.append('\nInformation of SNP anchored haplotype set\n'
                   '  No.  haplotype set representation     member of haplotype set\n')
        for number, g in enumerate(groups):
            out.append('%5d  ' % (number + 1) + haplotype_text(problem, loci, g.pattern, g.mask) + ' ' * (33 - common.L))
            first = True
            for i, code in enumerate(common.codes):
                if not g.members >> i & 1:
                    continue
                if not first:
                    out.append(' ' * 40)
                first = False
                out.append(haplotype_text(problem, loci, code, htsnp_mask) + ' (' + haplotype_text(problem, loci, code)
                           + ')\n')
    return groups


# ---------------------------------------------------------------------------------------------
# Sliding window test.

class WindowEntry:
    def __init__(self):
        self.statistic = 0.0
        self.p_value = 0.0
        self.parameter = [0.0, 0.0, 0.0, 0.0]
        self.text = ''


def print_window_table(out, kind, entries, W, M, m, mode):
    out.append(HEADINGS[mode])
    out.append('\nResult of sliding window test with haplotype set\n')
    if kind == 'penetrance':
        if mode == 3:
            out.append('  Window No.  statistics     P value      q0      q1      q2  haplotype set\n')
        else:
            out.append('  Window No.  statistics     P value      q-      q+  haplotype set\n')
    else:
        if mode == 3:
            out.append('  Window No.  statistics     P value         mu0         mu1         mu2          SD  '
                       'haplotype set\n')
        else:
            out.append('  Window No.  statistics     P value         mu-         mu+          SD  haplotype set\n')
    for w in range(W):
        e = entries[w * M + m]
        q = e.parameter
        if kind == 'penetrance' and mode == 3:
            out.append('%12d %11.4f %11.4e %7.4f %7.4f %7.4f  %s\n' % (w + 1, e.statistic, e.p_value, q[0], q[1], q[2],
                                                                       e.text))
        elif kind == 'penetrance':
            out.append('%12d %11.4f %11.4e %7.4f %7.4f  %s\n' % (w + 1, e.statistic, e.p_value, q[0], q[1], e.text))
        elif mode == 3:
            out.append('%12d %11.4f %11.4e %11.4e %11.4e %11.4e %11.4e  %s\n' % (w + 1, e.statistic, e.p_value, q[0],
                                                                                 q[1], q[2], q[3], e.text))
        else:
            out.append('%12d %11.4f %11.4e %11.4e %11.4e %11.4e  %s\n' % (w + 1, e.statistic, e.p_value, q[0], q[1],
                                                                         q[3], e.text))


def sliding_window(out, subjects, loci, opt, rng, case_control=None):
    opt.full_report = False
    c = 1.0 - opt.SNP_rejection
    filtered = [j for j, locus in enumerate(loci) if locus.p < c]
    n = len(filtered)
    assert n > 0
    W = n - opt.window_size + 1
    if W <= 0:
        out.append('\nWindow size %d is more than number of loci %d. Window size is reset to %d.\n'
                   % (opt.window_size, n, n))
        opt.window_size = n
        W = 1
    assert opt.window_size <= MAX_LOCI
    out.append('\nNumber of windows is %6d\n' % W)
    M = len(opt.modes)
    kinds = []
    if opt.penetrance_analysis:
        kinds.append('penetrance')
    if opt.QTL_analysis:
        kinds.append('QTL')
    # Each trait keeps entries of its own.
    entries = {kind: [WindowEntry() for _ in range(W * M)] for kind in kinds}
    for w in range(W):
        window = filtered[w:w + opt.window_size]
        out.append('Window %5d : Loci number =' % (w + 1) + ''.join(' %d' % (l + 1) for l in window) + '\n')
        problem, fit = infer(out, subjects, loci, opt, rng, window)
        common = CommonHaplotypes(problem, fit, opt)
        groups = set_haplotype_set(out, common, problem, loci, window, opt)
        for kind in kinds:
            marks = None
            if kind == 'penetrance' and case_control is not None:
                marks = [s.phenotype for s in subjects]
                for s, phenotype in zip(subjects, case_control):
                    s.phenotype = phenotype
            association(out, kind, subjects, loci, opt, rng, window, groups, entries[kind][w * M:(w + 1) * M])
            if marks is not None:
                for s, mark in zip(subjects, marks):
                    s.phenotype = mark
    for m, mode in enumerate(opt.modes):
        for kind in kinds:
            print_window_table(out, kind, entries[kind], W, M, m, mode)


# ---------------------------------------------------------------------------------------------
# Cross-check of the two trait EMs above against trait_em_reference.py, written separately from
# the model formulas, on its hand-built samples.

def cross_check():
    import trait_em_reference as other

    class Problem:
        H, L, haplotypes = 4, 2, [0, 1, 2, 3]

    class Settings:
        initial_penetrance, criteria, extra_message = [0.9, 0.9, 0.9], 1.00001, False

    worst = 0.0
    problem = Problem()
    problem.genotypes = [[(0, 0, 0, 0, ph), float(n), pairs] for pairs, ph, n in other.PENETRANCE_GENOTYPES]
    problem.N = sum(n for _, _, n in other.PENETRANCE_GENOTYPES)
    for mode, pattern, mask in ((1, 2, 2), (3, 3, 3), (0, 0, 0)):
        model = PenetranceModel(problem, [], Settings)
        L, f, params = trait_EM(model, class_table(problem, mode, pattern, mask), mode, [0.25] * 4, Settings, 0, [])
        expected = other.penetrance_em(mode, pattern, mask)
        worst = max([worst, abs(L - expected['likelihood'])] + [abs(a - b) for a, b in zip(f, expected['frequency'])]
                    + [abs(a - b) for a, b in zip(params.penetrance, expected['penetrance'])])
    subjects, genotypes, entries = [], [], []
    for pairs, value, used in other.QTL_SUBJECTS:
        subject = Subject('x', -1 if value is None else 1, None)
        subject.value = 0.0 if value is None else value
        subjects.append(subject)
        entries.append(len(genotypes) if used else -1)
        if used:
            genotypes.append([(len(genotypes), 0, 0, 0, subject.phenotype), 1.0, pairs])
    problem = Problem()
    problem.genotypes, problem.subject_entry, problem.N = genotypes, entries, len(genotypes)
    problem.unknown = sum(1 for g in genotypes if g[0][4] < 0)
    for mode, pattern, mask in ((1, 2, 2), (3, 3, 3), (0, 0, 0)):
        model = QTLModel(problem, subjects, Settings)
        L, f, params = trait_EM(model, class_table(problem, mode, pattern, mask), mode, [0.25] * 4, Settings, 0, [])
        expected = other.qtl_em(mode, pattern, mask)
        worst = max([worst, abs(L - expected['likelihood']), abs(params.sigma - expected['sigma'])]
                    + [abs(a - b) for a, b in zip(f, expected['frequency'])]
                    + [abs(a - b) for a, b in zip(params.mean, expected['mean'])])
    print('largest difference from trait_em_reference.py: %.3g' % worst)
    # Normal scores against the worked values of the QTL file's description (six decimals).
    scores_agree = True
    for values, expected in (([3, 1, 2], [0.899032, -0.899032, 0.0]),
                             ([1, 2, 3, 4, 5], [-1.227370, -0.473301, 0.0, 0.473301, 1.227370]),
                             ([1, 2, 2], [-0.899032, 0.449516, 0.449516]),
                             ([1, 2, 2, 3, 3, 4], [-1.339464, -0.400819, -0.400819, 0.400819, 0.400819, 1.339464]),
                             ([7, 7, 7], [0.0, 0.0, 0.0])):
        subjects = [Subject('x', 1, None) for _ in values]
        for subject, value in zip(subjects, values):
            subject.value = value
        normal_scores(subjects)
        if ['%.6f' % abs(s.value) for s in subjects] != ['%.6f' % abs(e) for e in expected] or \
                any((s.value < 0) != (e < 0) for s, e in zip(subjects, expected)):
            scores_agree = False
            print('normal scores of %s: %s' % (values, [s.value for s in subjects]))
    print('normal scores agree with the worked values: %s' % scores_agree)
    sys.exit(0 if worst < 1e-12 and scores_agree else 1)


# ---------------------------------------------------------------------------------------------
# The run.

def main():
    if sys.argv[1:] == ['--cross-check']:
        cross_check()
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('-f', required=True, help='option file')
    parser.add_argument('-g', required=True, help='genotype file (original layout)')
    parser.add_argument('-p', help='phenotype file (turns on the case-control analysis)')
    parser.add_argument('-Q', help='QTL file (turns on the quantitative-trait analysis)')
    parser.add_argument('-s', type=int, default=5489, help='seed of the random generator')
    parser.add_argument('-v', action='store_true', help='extra output')
    args = parser.parse_args()

    opt = Options(args.v)
    trait_file = None
    if args.p:
        opt.penetrance_analysis = True
        trait_file = args.p
    if args.Q:
        opt.QTL_analysis = True
        trait_file = args.Q  # -p and -Q share one file name; the one named last wins
        if args.p and sys.argv.index('-p') > sys.argv.index('-Q'):
            trait_file = args.p
    read_options(args.f, opt)
    out = ['Option data echo\n==========\n']
    out += [line + '\n' for line in opt.echo]
    close_options(out, opt)
    subjects, loci = read_subjects(args.g)
    core.print_summary(out, [(s.name, s.phenotype, s.row) for s in subjects], loci, opt)
    rng = core.MersenneTwister(args.s)

    if opt.window:
        out.append('\n=== Sliding window test ===\n')
        case_control = None
        if opt.penetrance_analysis:
            get_phenotype(out, subjects, opt, trait_file)
            if opt.QTL_analysis:
                # The QTL file replaces the phenotypes by its presence marks; the case-control
                # tests of the windows still use the phenotypes read here.
                case_control = [s.phenotype for s in subjects]
        if opt.QTL_analysis:
            get_QTLvalue(out, subjects, opt, trait_file)
        sliding_window(out, subjects, loci, opt, rng, case_control)
    else:
        groups = None
        if opt.haplotype or opt.htSNP:
            out.append('\n=== Haplotype inference ===\n')
            selected = select_loci(out, loci, opt)
            problem, fit = infer(out, subjects, loci, opt, rng, selected)
            if opt.htSNP:
                out.append('\n=== htSNP and SNP anchored haplotype set calculation ===\n')
                common = CommonHaplotypes(problem, fit, opt)
                groups = set_haplotype_set(out, common, problem, loci, selected, opt)
        for kind, heading, reader in (
                ('penetrance', '\n=== Simultaneous inference of haplotypes and penetrances ===\n', get_phenotype),
                ('QTL', '\n=== Simultaneous inference of haplotypes and QTL parameters ===\n', get_QTLvalue)):
            if not (opt.penetrance_analysis if kind == 'penetrance' else opt.QTL_analysis):
                continue
            out.append(heading)
            reader(out, subjects, opt, trait_file)
            selected = select_loci(out, loci, opt)
            if opt.test_of_haplotype_set:
                tested = groups
            else:
                tested = [Group(*decode_target(loci, selected, opt.target or ''))]
            association(out, kind, subjects, loci, opt, rng, selected, tested)
    out.append('\nExecution successfully ended\n')
    sys.stdout.write(''.join(out))


if __name__ == '__main__':
    main()
