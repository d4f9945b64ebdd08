#!/bin/sh
# Fuzzes the WAV header check and the phase splice with libFuzzer (clang 14).
# Not part of the test command. Usage: scripts/fuzz.sh [seconds]   (default 120)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-120}
out=build-fuzz
mkdir -p "$out/corpus"
clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -Isrc fuzz/WavSpliceFuzz.cpp src/files/WavHeader.cpp src/files/PhaseSplice.cpp \
    -o "$out/wav_splice_fuzz"
# Seeds: a valid header with a few samples, and a short RAW-looking input.
printf 'RIFF\050\000\000\000WAVEfmt \020\000\000\000\001\000\001\000\0751\000\000\0751\000\000\001\000\010\000data\004\000\000\000\000\377\200\001' \
    > "$out/corpus/seed-wav"
printf '\012\000\024\000\036\001\001\200abc' > "$out/corpus/seed-raw"
# Per-input time-out and memory limit, so a hang or a runaway allocation is a finding.
"$out/wav_splice_fuzz" "$out/corpus" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$out/"
