#!/usr/bin/env python3
"""Draws the genome-wide window table as a Manhattan plot in plain SVG text: -log10 p of the best
haplotype set of each window at the middle of the window, chromosomes one after another in the
order of the table with alternating colours, one panel per trait and mode.

usage: picture.py WINDOWS_TSV OUT_SVG
"""
import math
import os
import sys
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scan_lib  # noqa: E402

WIDTH, PANEL, LEFT, RIGHT, TOP, BOTTOM = 960, 220, 64, 16, 28, 40
COLOURS = ("#1f4e99", "#e07b00")


def minus_log10(text):
    p = float(text) if text != "NA" else float("nan")
    if math.isnan(p):
        return None
    return 300.0 if p <= 0 else -math.log10(p)  # p of 0: drawn at the top of the scale


def layout(rows):
    """Chromosomes in table order with their span, and an x coordinate (bp) for each row."""
    order, span = [], {}
    for row in rows:
        chrom = row["chrom"]
        if chrom not in span:
            order.append(chrom)
            span[chrom] = [math.inf, -math.inf]
        low, high = (int(row["start_pos"]), int(row["end_pos"])) if row["start_pos"] != "NA" else \
            (int(row["window"]), int(row["window"]))
        span[chrom][0] = min(span[chrom][0], low)
        span[chrom][1] = max(span[chrom][1], high)
    offset, start = {}, 0.0
    for chrom in order:
        low, high = span[chrom]
        offset[chrom] = start - low
        start += (high - low) + max(1.0, 0.02 * (high - low + 1)) + 1
    return order, span, offset, max(start, 1.0)


def draw(rows):
    series = []
    for row in rows:
        name = f"{row['trait']} {row['mode']}"
        if name not in series:
            series.append(name)
    order, span, offset, length = layout(rows)
    height = TOP + max(len(series), 1) * (PANEL + BOTTOM) + 8
    plot = WIDTH - LEFT - RIGHT
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{height}" '
           f'viewBox="0 0 {WIDTH} {height}" font-family="sans-serif" font-size="11">',
           f'<rect width="{WIDTH}" height="{height}" fill="white"/>',
           '<text x="8" y="18" font-size="13">Sliding window test: -log10 p of the best haplotype set '
           'of each window</text>']
    if not rows:
        out.append(f'<text x="{LEFT}" y="{TOP + 40}">No window.</text>')
    for index, name in enumerate(series):
        values = [(r, minus_log10(r["p_value"])) for r in rows if f"{r['trait']} {r['mode']}" == name]
        top = max([v for _, v in values if v is not None] + [1.0])
        top = math.ceil(top)
        y0 = TOP + index * (PANEL + BOTTOM)
        out.append(f'<text x="{LEFT}" y="{y0 + 10}" font-weight="bold">{escape(name)}</text>')
        out.append(f'<line x1="{LEFT}" y1="{y0 + PANEL}" x2="{LEFT + plot}" y2="{y0 + PANEL}" stroke="black"/>')
        out.append(f'<line x1="{LEFT}" y1="{y0 + 16}" x2="{LEFT}" y2="{y0 + PANEL}" stroke="black"/>')
        step = max(1, math.ceil(top / 5))
        for tick in range(0, top + 1, step):
            y = y0 + PANEL - (PANEL - 16) * tick / top
            out.append(f'<line x1="{LEFT - 4}" y1="{y:.1f}" x2="{LEFT}" y2="{y:.1f}" stroke="black"/>')
            out.append(f'<text x="{LEFT - 6}" y="{y + 4:.1f}" text-anchor="end">{tick}</text>')
        out.append(f'<text x="14" y="{y0 + PANEL / 2}" transform="rotate(-90 14 {y0 + PANEL / 2})" '
                   'text-anchor="middle">-log10 p</text>')
        for number, chrom in enumerate(order):
            low, high = span[chrom]
            middle = LEFT + plot * (offset[chrom] + (low + high) / 2) / length
            out.append(f'<text x="{middle:.1f}" y="{y0 + PANEL + 16}" text-anchor="middle">'
                       f'{escape(chrom)}</text>')
        for row, value in values:
            if value is None:
                continue
            if row["start_pos"] != "NA":
                position = (int(row["start_pos"]) + int(row["end_pos"])) / 2
            else:
                position = int(row["window"])
            x = LEFT + plot * (offset[row["chrom"]] + position) / length
            y = y0 + PANEL - (PANEL - 16) * value / top
            colour = COLOURS[order.index(row["chrom"]) % 2]
            out.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="2.5" fill="{colour}"><title>'
                       f'{escape(row["chrom"])}:{row["start_pos"]}-{row["end_pos"]} window {row["window"]} '
                       f'p = {row["p_value"]}</title></circle>')
        out.append(f'<text x="{LEFT + plot / 2}" y="{y0 + PANEL + 32}" text-anchor="middle">chromosome</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    source, target = sys.argv[1:3]
    _, rows = scan_lib.read_tsv(source)
    temporary = f"{target}.partial-{os.getpid()}"
    with open(temporary, "w") as handle:
        handle.write(draw(rows))
    os.replace(temporary, target)


if __name__ == "__main__":
    scan_lib.main_guard(main)
