#!/usr/bin/env bash
# The version a build states, worked out from a scratch clone at each state
# a developer's clone can be in: its first commit, commits after a release
# tag, at the tag, with changes not committed, and outside any clone.
#
#   cmake/tests/version-test.sh SCRATCH_DIR
#
# SCRATCH_DIR (in the build tree) is made and removed again.
set -euo pipefail

script=$(cd "$(dirname "$0")/.." && pwd)/VersionOf.cmake
scratch=${1:?usage: version-test.sh SCRATCH_DIR}
rm -rf "$scratch"
mkdir -p "$scratch/clone"
trap 'rm -rf "$scratch"' EXIT
clone=$scratch/clone
header=$scratch/oddeven_version.h
failures=0

git_() {
    git -C "$clone" -c user.name=test -c user.email=test@invalid -c commit.gpgsign=false \
        -c tag.gpgsign=false "$@" >/dev/null
}
version_of() { # prints the version the header states
    cmake -DODDEVEN_SOURCE_DIR="$1" -DODDEVEN_RELEASE=1.0.0 \
        -DODDEVEN_VERSION_HEADER="$header" -P "$script"
    sed -n 's/^#define ODDEVEN_VERSION "\(.*\)"$/\1/p' "$header"
}
numbers_of() {
    sed -n 's/^#define ODDEVEN_VERSION_NUMBERS \(.*\)$/\1/p' "$header"
}
expect() { # expect WHAT EXPECTED ACTUAL
    if [[ $2 == "$3" ]]; then
        echo "ok: $1: $3"
    else
        echo "FAILED: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

expect "outside a clone" 1.0.0 "$(version_of "$clone")"

git_ init -q
echo one >"$clone/file"
git_ add file
git_ commit -q -m one
first=$(git -C "$clone" rev-parse --short=7 HEAD)
expect "first commit" "1.0.0+git1.$first" "$(version_of "$clone")"
expect "first commit's numbers" "1,0,0,1" "$(numbers_of)"

touch "$clone/file"
expect "a file touched, its content unchanged" "1.0.0+git1.$first" "$(version_of "$clone")"
echo untracked >"$clone/other"
expect "an untracked file" "1.0.0+git1.$first" "$(version_of "$clone")"
rm "$clone/other"

before=$(date -r "$header" +%s.%N)
sleep 0.01
version_of "$clone" >/dev/null
expect "the header untouched when nothing changed" "$before" "$(date -r "$header" +%s.%N)"

echo changed >"$clone/file"
expect "a change not committed" "1.0.0+git1.$first.dirty" "$(version_of "$clone")"
git_ commit -q -a -m two
second=$(git -C "$clone" rev-parse --short=7 HEAD)
expect "second commit" "1.0.0+git2.$second" "$(version_of "$clone")"

git_ tag -a v1.2.0 -m release
expect "at a release tag" 1.2.0 "$(version_of "$clone")"
expect "a release's numbers" "1,2,0,0" "$(numbers_of)"
echo again >"$clone/file"
expect "at a release tag, with a change" "1.2.0+dirty" "$(version_of "$clone")"
git_ commit -q -a -m three
third=$(git -C "$clone" rev-parse --short=7 HEAD)
expect "a commit after the tag" "1.2.0+git1.$third" "$(version_of "$clone")"
expect "its numbers" "1,2,0,1" "$(numbers_of)"

exit $((failures > 0))
