#!/usr/bin/env bash
# Times oddeven-filter against the floor of reading its input once (wc -l on
# the same file, or cat F | wc -l for a pipe) and against the tools a script
# would use otherwise (mawk running the same reordering, a sed/tac pipeline),
# with hyperfine, every command of a comparison in the same run; prints each
# ratio beside its target, then the filter's peak memory and its time per
# byte from LINES lines up to a 2 GB file.
#
#   bench/filter-bench.sh FILTER [LINES]
#
# FILTER is the built program (build/bench/filter/oddeven-filter); LINES the
# size of the ordinary input, 1,000,000 lines (about 24 MB) by default; the
# inputs of long and of one-byte lines are about 200 MB whatever LINES is.
# BENCH_DIR=DIR keeps the inputs there (generated once) instead of a
# temporary folder. Every command runs on one processor, the last
# (BENCH_CPUS=LIST to choose, as taskset takes it): the filter uses one,
# and pinning steadies the medians on a shared machine. The commands
# of a comparison run in turn, a few runs each, for ROUNDS rounds (10 by
# default): a ratio is the median of the rounds' ratios, so that a machine
# that slows down for a while slows every command of a comparison alike.
set -euo pipefail
if [ "${1-}" = "--help" ] || [ $# -eq 0 ]; then
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    [ "${1-}" = "--help" ] && exit 0 || exit 2
fi
filter=$(realpath "$1")
lines=${2:-1000000}
if [ -n "${BENCH_DIR-}" ]; then
    work=$BENCH_DIR
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

# --- inputs ---------------------------------------------------------------
# (Each made once, named by its size, so that BENCH_DIR keeps them.)
make_input() {
    local name=$1
    shift
    if [ ! -s "$work/$name" ]; then
        "$@" >"$work/$name.part"
        mv "$work/$name.part" "$work/$name"
    fi
}
# Lines of 1 to 46 characters, some of them empty, about 24 bytes each.
ordinary() {
    mawk -v n="$lines" 'BEGIN {
        srand(1)
        for (i = 0; i < n; i++) {
            if (i % 17 == 5) { print ""; continue }
            len = 1 + int(rand() * 46); s = ""
            for (j = 0; j < len; j++) s = s sprintf("%c", 97 + int(rand() * 26))
            print s
        }
    }'
}
long_lines() { # 1,000,000 lines of 199 characters
    mawk 'BEGIN { s = sprintf("%0199d", 0); gsub(/0/, "x", s); for (i = 0; i < 1000000; i++) print s }'
}
one_byte_lines() { # 100,000,000 lines of one character
    head -n 100000000 < <(yes x)
}
make_input lf-$lines.txt ordinary
make_input long.txt long_lines
make_input onebyte.txt one_byte_lines
make_input crlf-$lines.txt sed 's/$/\r/' "$work/lf-$lines.txt"
make_input cr-$lines.txt tr '\n' '\r' <"$work/lf-$lines.txt"
# Every line break of the three kinds in turn (a CR never just before an
# empty line ending in LF, which would make them one CRLF).
make_input mixed-$lines.txt mawk 'BEGIN { ORS = "" } { print $0 (NR % 3 == 1 ? "\r\n" : NR % 3 == 2 ? "\n" : "\r") }' \
    "$work/lf-$lines.txt"
lf=$work/lf-$lines.txt

# The same reordering in awk and as a pipeline, to compare with.
cat >"$work/reorder.awk" <<'AWK'
{ sub(/\r$/, ""); line[NR - 1] = $0 }
END {
    for (i = 1; i < NR; i += 2) if (line[i] != "") print line[i]
    for (i = (NR - 1) - (NR - 1) % 2; i >= 0; i -= 2) if (line[i] != "") print line[i]
}
AWK
cat >"$work/pipeline.sh" <<'SH'
sed -n '2~2p' "$1" | grep -v '^$'; sed -n '1~2p' "$1" | tac | grep -v '^$'
SH

# The programs must agree before their times mean anything; so must the
# filter on every kind of break.
"$filter" "$lf" >"$work/filter.out"
mawk -f "$work/reorder.awk" "$lf" >"$work/mawk.out"
sh "$work/pipeline.sh" "$lf" >"$work/pipeline.out"
cmp "$work/filter.out" "$work/mawk.out"
cmp "$work/filter.out" "$work/pipeline.out"
for kind in crlf cr mixed; do
    "$filter" "$work/$kind-$lines.txt" | cmp - "$work/filter.out"
done

mib() { echo $(($(stat -c %s "$1") / 1024 / 1024)); }
echo "inputs: $lines ordinary lines ($(mib "$lf") MiB), 1,000,000 lines of 199 bytes" \
    "($(mib "$work/long.txt") MiB), 100,000,000 one-byte lines ($(mib "$work/onebyte.txt") MiB)"

# --- times ----------------------------------------------------------------
pin=()
if command -v taskset >/dev/null; then
    cpus=$(nproc)
    if [ -n "${BENCH_CPUS-}" ]; then
        pin=(taskset -c "$BENCH_CPUS")
    elif [ "$cpus" -ge 2 ]; then
        pin=(taskset -c "$((cpus - 1))")
    fi
fi
# Runs the named commands with hyperfine (name=command ...), in rounds of
# a few runs each; each round's median of each goes into rounds.txt as
# "round name seconds".
rounds=${ROUNDS:-10}
: >"$work/rounds.txt"
run() {
    local args=() pair round name time
    for pair in "$@"; do
        args+=(-n "${pair%%=*}" "${pair#*=}")
    done
    for round in $(seq "$rounds"); do
        # (Its warnings, of outliers and of a slow first run, would be
        # many; they are shown only where it fails.)
        "${pin[@]}" hyperfine --warmup 1 --runs 3 --style basic --export-csv "$work/times.csv" \
            "${args[@]}" >/dev/null 2>"$work/hyperfine.err" || {
            cat "$work/hyperfine.err" >&2
            return 1
        }
        while IFS=, read -r name _ _ time _; do
            [ "$name" = command ] || echo "$round $name $time" >>"$work/rounds.txt"
        done <"$work/times.csv"
    done
}
# The median over the rounds of name's time (one name), or of the ratio of
# the first's time to the second's in the same round (two names).
over_rounds() {
    mawk -v a="$1" -v b="${2-}" '
        $2 == a { ta[$1] = $3 }
        $2 == b { tb[$1] = $3 }
        END {
            n = 0
            for (r in ta) if (b == "" || r in tb) v[++n] = b == "" ? ta[r] : ta[r] / tb[r]
            for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) {
                t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
            }
            print n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }' "$work/rounds.txt"
}
ratio() { mawk -v r="$(over_rounds "$1" "$2")" 'BEGIN { printf "%.2f", r }'; }
ms() { mawk -v a="$(over_rounds "$1")" 'BEGIN { printf "%.1f ms", a * 1000 }'; }
report() { # label measured baseline target
    local r
    r=$(ratio "$2" "$3")
    case $4 in
    "("*) printf '%-44s %6s  (%s / %s; %s)\n' "$1" "$r" "$(ms "$2")" "$(ms "$3")" "${4:1:-1}" ;;
    *) printf '%-44s %6s  (%s / %s; target <= %s)%s\n' "$1" "$r" "$(ms "$2")" "$(ms "$3")" "$4" \
        "$(mawk -v r="$r" -v t="$4" 'BEGIN { if (r > t) print "  OVER TARGET" }')" ;;
    esac
}
f=$filter
for kind in lf long onebyte; do
    case $kind in
    lf) file=$lf ;;
    *) file=$work/$kind.txt ;;
    esac
    run "wc-$kind=wc -l '$file'" "filter-$kind='$f' '$file' > /dev/null"
    # The plain walk, the reference the fast one is kept beside.
    run "fast-$kind='$f' '$file' > /dev/null" "plain-$kind='$f' --walk=plain '$file' > /dev/null"
done
run "filter-lf2='$f' '$lf' > /dev/null" \
    "filter-crlf='$f' '$work/crlf-$lines.txt' > /dev/null" \
    "filter-cr='$f' '$work/cr-$lines.txt' > /dev/null" \
    "filter-mixed='$f' '$work/mixed-$lines.txt' > /dev/null"
run "cat-wc=cat '$lf' | wc -l" "filter-pipe=cat '$lf' | '$f' > /dev/null" \
    "filter-file='$f' '$lf' > /dev/null" "filter-stdin='$f' < '$lf' > /dev/null"
run "filter-peers='$f' '$lf' | wc -c" "mawk=mawk -f '$work/reorder.awk' '$lf' | wc -c" \
    "sed-tac=sh '$work/pipeline.sh' '$lf' | wc -c"

echo
echo "ratios (medians):"
report "ordinary lines: filter FILE / wc -l FILE" filter-lf wc-lf 2.5
report "199-byte lines: filter FILE / wc -l FILE" filter-long wc-long 1.6
report "one-byte lines: filter FILE / wc -l FILE" filter-onebyte wc-onebyte 6
report "ordinary lines: plain walk / fast walk" plain-lf fast-lf "(kept where >= 1.2)"
report "199-byte lines: plain walk / fast walk" plain-long fast-long "(kept where >= 1.2)"
report "one-byte lines: plain walk / fast walk" plain-onebyte fast-onebyte "(kept where >= 1.2)"
report "CRLF / the same lines with LF" filter-crlf filter-lf2 1.1
report "CR only / LF" filter-cr filter-lf2 1.1
report "mixed breaks / LF" filter-mixed filter-lf2 1.1
report "a pipe: cat F | filter / cat F | wc -l" filter-pipe cat-wc 2.0
report "filter < F / filter F" filter-stdin filter-file 1.05
report "filter / mawk (both into wc -c)" filter-peers mawk 0.1
report "filter / sed+tac (both into wc -c)" filter-peers sed-tac 0.3

# --- memory and size ------------------------------------------------------
# Peak resident memory, from GNU time's report in kilobytes (for a mapped
# file that counts the page cache it reads; the private part is below).
size=$(stat -c %s "$lf")
cat "$lf" | /usr/bin/time -o "$work/peak" -f %M "$f" >/dev/null
from_pipe=$(tail -n 1 "$work/peak")
echo
echo "peak memory reading a pipe: $((from_pipe / 1024)) MiB" \
    "(target <= 2 x input = $((2 * size / 1024 / 1024)) MiB)"

# The ordinary input repeated up to about 2 GB, where the disk has room: the
# time per byte against the small file's, and the private memory (RssAnon)
# the filter holds while it reads it, sampled every 10 ms.
big=$work/big.txt
copies=$((2 * 1024 * 1024 * 1024 / size))
if [ "$(df -Pk "$work" | mawk 'NR == 2 { print $4 }')" -gt $((3 * 1024 * 1024)) ]; then
    [ -s "$big" ] || for _ in $(seq "$copies"); do cat "$lf"; done >"$big"
    "$f" "$big" >/dev/null &
    pid=$!
    private=0
    while kb=$(mawk '/^RssAnon:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && [ -n "$kb" ]; do
        [ "$kb" -gt "$private" ] && private=$kb
        sleep 0.01
    done
    wait "$pid"
    echo "private memory reading a $(mib "$big") MiB file: at most $((private / 1024)) MiB seen" \
        "(target: the 32 MiB of lines kept and a few MiB)"
    run "small='$f' '$lf' > /dev/null" "big='$f' '$big' > /dev/null"
    mawk -v s="$(over_rounds small)" -v b="$(over_rounds big)" -v r="$(over_rounds big small)" \
        -v n="$size" -v m="$(stat -c %s "$big")" 'BEGIN {
        printf "time per byte: %.3f ns at %d MiB, %.3f ns at %d MiB (ratio %.2f; target: the same)\n",
            s / n * 1e9, n / 1048576, b / m * 1e9, m / 1048576, r * n / m
    }'
    # A pipe of it: wall and CPU time (user and system, of every process of
    # the pipeline) against cat F | wc -l, three runs each in turn.
    declare -A pipe=([filter]="cat '$big' | '$f' > /dev/null" [wc]="cat '$big' | wc -l > /dev/null")
    rm -f "$work/bigpipe.filter" "$work/bigpipe.wc"
    for round in 1 2 3; do
        for name in filter wc; do
            "${pin[@]}" /usr/bin/time -f "%e %U %S" -a -o "$work/bigpipe.$name" bash -c "${pipe[$name]}"
        done
    done
    # (The best of each: file 1 the filter's, file 2 wc's.)
    mawk 'FNR == 1 { k++ }
        FNR == 1 || $1 < w[k] { w[k] = $1 }
        FNR == 1 || $2 + $3 < c[k] { c[k] = $2 + $3 }
        END {
            printf "a pipe of it: cat F | filter %.2f s wall, %.2f s CPU; cat F | wc -l %.2f s, %.2f s" \
                " (ratios %.2f and %.2f, the best of 3; target <= 2)\n", w[1], c[1], w[2], c[2], w[1] / w[2], c[1] / c[2]
        }' "$work/bigpipe.filter" "$work/bigpipe.wc"
    [ -n "${BENCH_DIR-}" ] || rm -f "$big"
else
    echo "the 2 GB file: left out (less than 3 GB free in $work)"
fi
