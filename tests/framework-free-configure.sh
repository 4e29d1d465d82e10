#!/usr/bin/env bash
# Configures the project without the framework, as ./vantor demo does, with
# JUCE's package made unfindable, and checks that the renderer and the demo's
# tools are there and nothing of the framework is. Nothing is built.
# Usage: framework-free-configure.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! cmake -S "$source_dir" -B "$work/build" -G Ninja -DVANTOR_WITH_FRAMEWORK=OFF -DVANTOR_BUILD_TESTS=OFF -DVANTOR_BUILD_BENCH=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_JUCE=ON >"$work/configure.log" 2>&1; then
    cat "$work/configure.log"
    echo "the configuration without the framework failed"
    exit 1
fi

targets="$(ninja -C "$work/build" -t targets all)"
for target in vantor-render vantor-demo vantor-demo-phrase; do
    grep -q "^$target: " <<<"$targets" || { echo "no $target target without the framework"; exit 1; }
done
for target in Vantor vantor_editor vantor_settings vantor-artwork; do
    if grep -q "^$target: " <<<"$targets"; then echo "$target is built without the framework"; exit 1; fi
done
if grep -q -i "juce" "$work/build/build.ninja"; then echo "the build without the framework names JUCE"; exit 1; fi
echo "without the framework: vantor-render, vantor-demo and vantor-demo-phrase, and nothing of JUCE"
