#!/usr/bin/env bash
# Runs `trevn gen` on a fixture plugin folder and checks what it wrote with the compilers
# that read it.
#
#   gen_check.sh compile <wine-run> <trevn.exe> <fixture> <work> <cc> <c++> <sdk include> <types dir>
#   gen_check.sh rust    <wine-run> <trevn.exe> <fixture> <work> <rustc or empty> <stub crate>
#   gen_check.sh refused <wine-run> <trevn.exe> <fixture> <work> <expected message>
#   gen_check.sh current <wine-run> <trevn.exe> <plugin folder> <work>
set -euo pipefail
mode=$1 wine_run=$2 trevn=$3 fixture=$4 work=$5
shift 5

fail() { echo "FAILED: $*" >&2; exit 1; }

# trevn gen [args...] into $work/$1, answering its exit code; its messages go to $work/$1.log.
gen() {
    local out="$work/$1"
    shift
    mkdir -p "$out"
    local code=0
    "$wine_run" "$trevn" gen "$@" --out "Z:$out" "Z:$fixture" >"$out.log" 2>&1 </dev/null || code=$?
    cat "$out.log"
    return $code
}

rm -rf "$work"
mkdir -p "$work"

case $mode in
compile)
    cc=$1 cxx=$2 sdk_include=$3 types=$4
    gen all || fail "trevn gen exited with $?"
    for name in symbols.gen.h settings.gen.h symbols.gen.hpp settings.gen.hpp symbols.gen.rs \
                settings.gen.rs; do
        [[ -f $work/all/$name ]] || fail "trevn gen wrote no $name"
    done
    # Each header twice: #pragma once must hold.
    printf '#include "declared_types.h"\n#include "symbols.gen.h"\n#include "settings.gen.h"\n#include "symbols.gen.h"\n#include "settings.gen.h"\n' \
        >"$work/check.c"
    "$cc" -std=c11 -pedantic-errors -Werror -Wall -Wextra -fsyntax-only -I"$types" -I"$work/all" \
        "$work/check.c" || fail "the C headers do not compile"
    sed 's/\.gen\.h"/.gen.hpp"/' "$work/check.c" >"$work/check.cpp"
    "$cxx" -std=c++20 -pedantic-errors -Werror -Wall -Wextra -fsyntax-only -I"$sdk_include" \
        -I"$types" -I"$work/all" "$work/check.cpp" || fail "the C++ headers do not compile"
    echo "C and C++ declarations compile"
    ;;
rust)
    rustc=$1 stub=$2
    if [[ -z $rustc ]]; then
        echo "SKIPPED: no rustc on this machine"
        exit 77
    fi
    version=$("$rustc" --version | awk '{print $2}')
    if [[ $(printf '%s\n1.64.0\n' "${version%%-*}" | sort -V | head -n1) != 1.64.0 ]]; then
        echo "SKIPPED: rustc $version predates the C types of core::ffi (1.64)"
        exit 77
    fi
    gen plain || fail "trevn gen exited with $?"
    gen sdk --lang rust-sdk || fail "trevn gen --lang rust-sdk exited with $?"
    for variant in plain sdk; do
        [[ -f $work/$variant/symbols.gen.rs && -f $work/$variant/settings.gen.rs ]] ||
            fail "trevn gen wrote no Rust modules ($variant)"
        [[ ! -e $work/$variant/symbols.gen.h ]] || [[ $variant == plain ]] ||
            fail "--lang rust-sdk wrote C headers"
        printf '#[allow(dead_code)]\nmod sym {\n    include!("%s/symbols.gen.rs");\n}\n#[allow(dead_code)]\nmod cfg {\n    include!("%s/settings.gen.rs");\n}\n' \
            "$work/$variant" "$work/$variant" >"$work/$variant.rs"
    done
    "$rustc" --edition 2021 --crate-type lib --crate-name trevn --emit metadata \
        -o "$work/libtrevn.rmeta" "$stub" || fail "the stub crate does not compile"
    "$rustc" --edition 2021 --crate-type lib --emit metadata -D warnings -o "$work/plain.rmeta" \
        "$work/plain.rs" || fail "the Rust modules do not compile"
    "$rustc" --edition 2021 --crate-type lib --emit metadata -D warnings -o "$work/sdk.rmeta" \
        --extern trevn="$work/libtrevn.rmeta" "$work/sdk.rs" ||
        fail "the Rust modules written with --lang rust-sdk do not compile"
    echo "Rust declarations compile"
    ;;
refused)
    expected=$1
    code=0
    gen all || code=$?
    [[ $code == 1 ]] || fail "trevn gen exited with $code, not 1"
    tr -d '\r' <"$work/all.log" | grep -qxF "$expected" || fail "trevn gen did not print: $expected"
    [[ -z $(ls -A "$work/all") ]] || fail "trevn gen wrote files: $(ls "$work/all")"
    echo "refused, nothing written"
    ;;
current)
    # The generated files a plugin of the repository carries must be what trevn gen writes.
    langs=()
    if grep -q '^// Written with --lang rust-sdk' "$fixture/symbols.gen.rs" 2>/dev/null; then
        langs=(--lang c --lang cpp --lang rust-sdk)
    fi
    gen all "${langs[@]}" || fail "trevn gen exited with $?"
    for carried in "$fixture"/*.gen.*; do
        name=$(basename "$carried")
        diff -u "$carried" "$work/all/$name" ||
            fail "$name differs from what trevn gen writes now: run trevn gen on $fixture"
    done
    echo "the generated files are current"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
