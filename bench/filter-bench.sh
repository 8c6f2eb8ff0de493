#!/usr/bin/env bash
# Times oddeven-filter against the tools a script would use otherwise (mawk
# running the same reordering, a sed/tac pipeline, and cat as the floor of
# reading the file once), side by side with hyperfine, and measures the
# filter's peak memory reading a file and reading a pipe.
#
#   bench/filter-bench.sh FILTER [LINES]
#
# FILTER is the built program (build/release/filter/oddeven-filter); LINES the
# size of the generated input, 1,000,000 lines (about 24 MB) by default.
set -euo pipefail
filter=$(realpath "$1")
lines=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input=$work/input.txt

# Lines of 1 to 46 characters, some of them empty, about 24 bytes each.
mawk -v n="$lines" 'BEGIN {
    srand(1)
    for (i = 0; i < n; i++) {
        if (i % 17 == 5) { print ""; continue }
        len = 1 + int(rand() * 46); s = ""
        for (j = 0; j < len; j++) s = s sprintf("%c", 97 + int(rand() * 26))
        print s
    }
}' > "$input"

# The same reordering in awk and as a pipeline, to compare with.
cat > "$work/reorder.awk" <<'AWK'
{ sub(/\r$/, ""); line[NR - 1] = $0 }
END {
    for (i = 1; i < NR; i += 2) if (line[i] != "") print line[i]
    for (i = (NR - 1) - (NR - 1) % 2; i >= 0; i -= 2) if (line[i] != "") print line[i]
}
AWK
cat > "$work/pipeline.sh" <<'SH'
sed -n '2~2p' "$1" | grep -v '^$'; sed -n '1~2p' "$1" | tac | grep -v '^$'
SH

# The three programs must agree before their times mean anything.
"$filter" "$input" > "$work/filter.out"
mawk -f "$work/reorder.awk" "$input" > "$work/mawk.out"
sh "$work/pipeline.sh" "$input" > "$work/pipeline.out"
cmp "$work/filter.out" "$work/mawk.out"
cmp "$work/filter.out" "$work/pipeline.out"

size=$(stat -c %s "$input")
echo "input: $lines lines, $((size / 1024 / 1024)) MiB"
hyperfine --warmup 2 --min-runs 10 --style basic --export-csv "$work/times.csv" \
    -n filter "'$filter' '$input' > /dev/null" \
    -n mawk "mawk -f '$work/reorder.awk' '$input' > /dev/null" \
    -n sed-tac "sh '$work/pipeline.sh' '$input' > /dev/null" \
    -n cat "cat '$input' > /dev/null" \
    -n filter-pipe "cat '$input' | '$filter' > /dev/null"

mawk -F, '
    NR > 1 { median[$1] = $4 }
    END {
        f = median["filter"]
        printf "\nmedian times (ms): filter %.1f, mawk %.1f, sed-tac %.1f, cat %.1f, filter-pipe %.1f\n",
            f * 1000, median["mawk"] * 1000, median["sed-tac"] * 1000, median["cat"] * 1000,
            median["filter-pipe"] * 1000
        printf "filter / mawk:    %.3f  (target <= 0.1)\n", f / median["mawk"]
        printf "filter / sed-tac: %.3f  (target <= 0.3)\n", f / median["sed-tac"]
        printf "filter / cat:     %.1f\n", f / median["cat"]
    }' "$work/times.csv"

# Peak resident memory, from GNU time's report in kilobytes.
peak() { tail -n 1 "$work/peak"; }
mib=$((1024 * 1024))
/usr/bin/time -o "$work/peak" -f %M "$filter" "$input" > /dev/null
from_file=$(peak)
cat "$input" | /usr/bin/time -o "$work/peak" -f %M "$filter" > /dev/null
from_pipe=$(peak)
echo "peak memory reading the file: $((from_file / 1024)) MiB" \
    "(target <= input + 32 = $((size / mib + 32)) MiB)"
echo "peak memory reading a pipe:   $((from_pipe / 1024)) MiB" \
    "(target <= 2 x input = $((2 * size / mib)) MiB)"
