#!/bin/sh
# Fuzzes the sample file code with libFuzzer (clang 14): the WAV header check and the phase
# splice (wav_splice_fuzz), and the whole load of a sample and its servo file through the
# file layer, on files held in memory (sample_import_fuzz); and the conversion of any sound
# file to module bytes through libsndfile and libsoxr (sound_convert_fuzz); the module image
# reader (module_image_fuzz); and the module's side of the wire: any replies to the identify,
# read headers, blocks and write acknowledgements, through the link, the receive framing and
# the transfers (module_link_fuzz); a read it lets report success must return exactly the
# module's bytes.
# Not part of the test command.
# Usage: scripts/fuzz.sh [seconds per target] [target]   (default 120, every target)
# Without clang's libFuzzer the targets are built with g++ as replay programs and run over
# the seeds and any saved corpus only.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-120}
only=${2:-}
out=build-fuzz
mkdir -p "$out"

# The sources each target needs besides its own file.
splice_sources="src/files/WavHeader.cpp src/files/PhaseSplice.cpp"
import_sources="src/files/*.cpp src/core/*.cpp src/platform/*.cpp"
sound_sources="src/sound/SoundSource.cpp src/sound/SoundConvert.cpp $import_sources"
link_sources="src/link/ModuleLink.cpp src/link/Protocol.cpp src/transfer/*.cpp src/serial/*.cpp
    src/core/*.cpp src/platform/*.cpp sim/Module.cpp"

if command -v clang++-14 >/dev/null 2>&1 &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++-14 -x c++ -fsanitize=fuzzer - -o "$out/.probe" 2>/dev/null; then
    mode=fuzz
    build() {
        # shellcheck disable=SC2086
        clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined \
            -fno-sanitize-recover=undefined -pthread -Isrc "$@"
    }
else
    mode=replay
    echo "clang++-14 with libFuzzer not found: building replay programs with g++" >&2
    build() {
        # shellcheck disable=SC2086
        g++ -std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined \
            -pthread -Isrc fuzz/ReplayMain.cpp "$@"
    }
fi
rm -f "$out/.probe"

# Seeds. wav_splice_fuzz: a valid header with a few samples, and a short RAW-looking input.
mkdir -p "$out/corpus" "$out/corpus-import" "$out/corpus-sound" "$out/corpus-image" "$out/corpus-link"
printf 'RIFF\050\000\000\000WAVEfmt \020\000\000\000\001\000\001\000\0751\000\000\0751\000\000\001\000\010\000data\004\000\000\000\000\377\200\001' \
    > "$out/corpus/seed-wav"
printf '\012\000\024\000\036\001\001\200abc' > "$out/corpus/seed-raw"
# sample_import_fuzz: a WAV into A1 phase 1 with a servo file (the last quarter of the
# input), and the same as RAW into B1 phase 2 of a three-phase slot, loaded twice.
{
    printf '\000\041\377\377\000\100\377\377'
    cat "$out/corpus/seed-wav"
    printf '\001\002\003\004\005\006'
} > "$out/corpus-import/seed-wav-servo"
printf '\062\040\000\020\000\000\000\000\000\377\200\001\002\003\004\005' \
    > "$out/corpus-import/seed-raw-twice"

# sound_convert_fuzz: an options byte, then a 16-bit stereo WAV at 44.1 kHz (8 frames), and
# a 32-bit float mono WAV at 48 kHz (4 frames) converted to 8 kHz with normalising.
{
    printf '\000RIFF\104\000\000\000WAVEfmt \020\000\000\000\001\000\002\000\104\254\000\000'
    printf '\020\261\002\000\004\000\020\000data\040\000\000\000'
    printf '\000\000\000\000\377\077\000\300\000\100\377\277\001\000\377\377'
    printf '\000\000\000\000\377\077\000\300\000\100\377\277\001\000\377\377'
} > "$out/corpus-sound/seed-wav16-stereo"
{
    printf '\003RIFF\064\000\000\000WAVEfmt \020\000\000\000\003\000\001\000\200\273\000\000'
    printf '\000\356\002\000\004\000\040\000data\020\000\000\000'
    printf '\000\000\000\077\000\000\000\277\000\000\000\000\000\000\200\077'
} > "$out/corpus-sound/seed-float-mono"

# module_image_fuzz: a mode byte (odd: the checksum is made to match), then a set with an
# empty track and four empty slots; and the same set with one damaged byte, read as it is.
image_seed() {
    printf 'BRIOSADA\001\000\004\000\247\000\000\000\001\000\000\000\000\000\000\000'
    printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
    for _ in 1 2 3 4; do
        printf '\020\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
        printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
    done
    printf '\000\000\000\000'
}
{ printf '\001'; image_seed; } > "$out/corpus-image/seed-empty-set"
{ printf '\000'; image_seed | sed 's/SADA/SADB/'; } > "$out/corpus-image/seed-foreign"
# module_link_fuzz: the transfer and the slots (bytes 0 and 1), then the answers: a write of
# four empty slots as the module answers it, a write and read of slots of every length, a
# verify, and a read after an identify reply of 4 GiB.
printf '\000\000' > "$out/corpus-link/seed-write-empty"
printf '\003\377' > "$out/corpus-link/seed-write-read"
printf '\201\252' > "$out/corpus-link/seed-verify"
printf '\002\377\100\006\377\377\377\377\020\000' > "$out/corpus-link/seed-read-bad-identify"

run() {
    name=$1
    corpus=$2
    if [ "$mode" = fuzz ]; then
        # Per-input time-out and memory limit, so a hang or a runaway allocation is a finding.
        "$out/$name" "$corpus" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 \
            -max_len=8192 -print_final_stats=1 -artifact_prefix="$out/$name-"
    else
        "$out/$name" "$corpus"
    fi
}

if [ -z "$only" ] || [ "$only" = wav_splice_fuzz ]; then
    # shellcheck disable=SC2086
    build fuzz/WavSpliceFuzz.cpp $splice_sources -o "$out/wav_splice_fuzz"
    run wav_splice_fuzz "$out/corpus"
fi
if [ -z "$only" ] || [ "$only" = sample_import_fuzz ]; then
    # shellcheck disable=SC2086
    build fuzz/SampleImportFuzz.cpp $import_sources -o "$out/sample_import_fuzz"
    run sample_import_fuzz "$out/corpus-import"
fi
if [ -z "$only" ] || [ "$only" = sound_convert_fuzz ]; then
    # shellcheck disable=SC2086
    build fuzz/SoundConvertFuzz.cpp $sound_sources -o "$out/sound_convert_fuzz" \
        $(pkg-config --cflags --libs sndfile soxr)
    run sound_convert_fuzz "$out/corpus-sound"
fi
if [ -z "$only" ] || [ "$only" = module_image_fuzz ]; then
    # shellcheck disable=SC2086
    build fuzz/ModuleImageFuzz.cpp $import_sources -o "$out/module_image_fuzz" -lz
    run module_image_fuzz "$out/corpus-image"
fi
if [ -z "$only" ] || [ "$only" = module_link_fuzz ]; then
    # shellcheck disable=SC2086
    build -I. fuzz/ModuleLinkFuzz.cpp $link_sources -o "$out/module_link_fuzz"
    run module_link_fuzz "$out/corpus-link"
fi
