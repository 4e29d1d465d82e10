#!/usr/bin/env bash
# Configures the project as macOS would (JUCE's CMake as Darwin, with clang
# and empty framework folders) and checks that the Audio Unit, with its
# export prefix, and the VST3 targets exist. Nothing is built.
# Usage: macos-configure.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for framework in Accelerate CoreAudio CoreMIDI AudioToolbox QuartzCore AudioUnit CoreAudioKit DiscRecording Cocoa \
                 Foundation IOKit WebKit OpenGL AVKit AVFoundation CoreMedia; do
    mkdir -p "$work/frameworks/$framework.framework"
done

juce_dir="$(dirname "$(find /usr/lib -path '*/cmake/JUCE-*/JUCEConfig.cmake' -print -quit)")"
if ! cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_SYSTEM_NAME=Darwin -DCMAKE_OSX_SYSROOT=/ -DCMAKE_FRAMEWORK_PATH="$work/frameworks" -DJUCE_DIR="$juce_dir" \
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH -DVANTOR_BUILD_TESTS=OFF -DVANTOR_BUILD_BENCH=OFF >"$work/configure.log" 2>&1; then
    cat "$work/configure.log"
    echo "the macOS configuration failed"
    exit 1
fi

targets="$(ninja -C "$work/build" -t targets all)"
for target in Vantor_AU Vantor_VST3; do
    grep -q "^$target: " <<<"$targets" || { echo "no $target target in the macOS configuration"; exit 1; }
done
grep -q -- "-DJucePlugin_AUExportPrefix=VantorAU " "$work/build/build.ninja" || { echo "the Audio Unit's export prefix is not VantorAU"; exit 1; }
echo "macOS configuration: Vantor_AU (export prefix VantorAU) and Vantor_VST3"
