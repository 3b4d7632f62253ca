#!/usr/bin/env bash
# Runs the genome scan of the bundled example through the Slurm profile (workflow/profiles/slurm)
# on a machine without Slurm: stand-ins for sbatch, sacct and scancel run each submitted job at
# once and report its exit status, so the profile's submission line, the resources it asks for,
# the status script and the job logs are all exercised. Not part of the suite (every cluster job
# starts a Snakemake of its own, which takes a while); run it after changing the profile.
#
# usage: tests/workflow/try_slurm_profile.sh [HAPLOTRAIT_BINARY]   (default build/haplotrait)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
binary="$(realpath "${1:-$root/build/haplotrait}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat > "$work/bin/sbatch" <<STUB
#!/usr/bin/env bash
echo "\$@" >> "$work/sbatch.log"
id=\$((RANDOM + 1))
out=\$(printf '%s\n' "\$@" | sed -n 's/^--output=//p' | sed "s/%j/\$id/")
bash "\${@: -1}" > "\${out:-/dev/null}" 2>&1 && echo COMPLETED > "$work/job.\$id" || echo FAILED > "$work/job.\$id"
echo \$id
STUB
cat > "$work/bin/sacct" <<STUB
#!/usr/bin/env bash
cat "$work/job.\$2"
STUB
printf '#!/bin/sh\n' > "$work/bin/scancel"
chmod +x "$work/bin/"*
cp -r "$root/workflow" "$work/workflow"
rm -rf "$work/workflow/results" "$work/workflow/.snakemake" "$work/workflow/logs"
cd "$work/workflow"
PATH="$work/bin:$PATH" snakemake --profile profiles/slurm --latency-wait 5 -q \
  --config haplotrait="$binary" genotypes="$root/examples/scan/example.bed" \
  phenotypes="$root/examples/example_phenotype.txt"
echo "submitted:"
sed 's/ [^ ]*snakejob\./ .../' "$work/sbatch.log"
echo "job logs: $(ls logs/slurm | tr '\n' ' ')"
cmp results/windows.tsv <(cd "$root/workflow" && cat results/windows.tsv 2>/dev/null) 2>/dev/null \
  && echo "same windows.tsv as the local run in workflow/results" || true
head -3 results/windows.tsv
