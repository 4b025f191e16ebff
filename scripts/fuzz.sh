#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 15); the
# test command runs them so, and a longer run is `bash scripts/fuzz.sh 600`:
#   bash scripts/fuzz.sh [SECONDS]
# Each starts from its seed corpus in tests/fuzz/corpus; what it finds
# beyond that stays in a temporary folder. A crash fails the script and
# leaves its input beside the build, in build-sanitize/fuzz-crashes.
source "$(dirname "$0")/common.sh"
seconds=${1:-15}
configure_and_build_sanitized --target segments_fuzz pho_line_fuzz voice_fuzz text_fuzz
crashes=$SANITIZE_BUILD/fuzz-crashes
mkdir -p "$crashes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in segments pho_line voice text; do
    mkdir -p "$work/$target"
    "$SANITIZE_BUILD/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 \
        -artifact_prefix="$crashes/$target-" -print_final_stats=0 \
        "$work/$target" "$ROOT/tests/fuzz/corpus/$target" 2>"$work/$target.log" || {
        tail -n 30 "$work/$target.log" >&2
        echo "error: the $target fuzzer failed; its input is in $crashes" >&2
        exit 1
    }
    grep -E '^Done' "$work/$target.log" | sed "s/^/$target: /"
done
