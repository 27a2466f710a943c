#!/bin/bash
# The long fault test of shared campaigns, outside CI: WORKERS `bulksms campaign work`
# processes with MODEMS simulated modems each on one campaign of ROWS rows, one worker
# killed with SIGKILL and the PostgreSQL server restarted mid-run. Judged by the delivery
# logs: no number twice, no row lost, the killed worker's claimed rows sent by the others.
#
#   tests/soak/campaign_fault.sh [BUILD_DIR]     (default build-test, as ./test.sh makes it)
#
# Sizes: ROWS (100000), WORKERS (3), MODEMS (32). PAUSES: the longest pause of the
# workers' pacing in milliseconds (BULKSMS_SIMULATE_PAUSES), or "product" (the default)
# for the product's. At product pacing (a little over 2 s a message per modem) the
# default takes about 55 minutes. The figures are the line that
# starts with "campaign fault:". The workers' output and delivery logs stay in KEEP (a
# new folder by default); the devices each worker lost and got back are summed up from
# it at the end, with the wall time and the load.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-test}
binary="$build/bin/test_campaign_fault"
if [ ! -x "$binary" ]; then
    echo "build $binary first: cmake --build $build --target test_campaign_fault bulksms" >&2
    exit 2
fi
# The programs run from a copy, so a rebuild during the soak does not change them.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp "$binary" "$build/bin/bulksms" "$copy/"
export BULKSMS_CAMPAIGN_BIN=$copy
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export BULKSMS_CAMPAIGN_ROWS=${ROWS:-100000}
export BULKSMS_CAMPAIGN_WORKERS=${WORKERS:-3}
export BULKSMS_CAMPAIGN_MODEMS=${MODEMS:-32}
export BULKSMS_CAMPAIGN_PAUSES=${PAUSES:-product}
keep=${KEEP:-$(mktemp -d "${TMPDIR:-/tmp}/campaign_fault.XXXXXX")}
mkdir -p "$keep"
export BULKSMS_CAMPAIGN_KEEP=$keep
echo "campaign fault soak: $BULKSMS_CAMPAIGN_ROWS rows, $BULKSMS_CAMPAIGN_WORKERS workers x $BULKSMS_CAMPAIGN_MODEMS modems, pauses $BULKSMS_CAMPAIGN_PAUSES; output in $keep"
echo "start: $(date -u +%H:%M:%S) load:$(uptime | sed 's/.*load average://')"
started=$(date +%s)
status=0
"$copy/test_campaign_fault" || status=$?
echo "end: $(date -u +%H:%M:%S) load:$(uptime | sed 's/.*load average://'), wall $(( $(date +%s) - started )) s"
for out in "$keep"/worker[1-9]*.out; do
    [ -e "$out" ] || continue
    worker=$(basename "$out" .out)
    lost=$(grep -c $'^device lost\t' "$out" || true)
    back=$(grep -c $'^device back\t' "$out" || true)
    echo "$worker: devices lost $lost, back $back; last words: $(grep -v '^$' "${out%.out}.err" | tail -n 1)"
    { grep $'^device lost\t' "$out" || true; } | cut -f 3 | sort | uniq -c | sort -rn | head -n 5 | sed 's/^/    lost: /'
done
exit $status
