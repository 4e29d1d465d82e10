#!/usr/bin/env bash
# The project's own sources as clang-format writes them, and its scripts clean
# under shellcheck. Usage: check-style.sh SOURCE_DIR
set -euo pipefail
cd "$1"
mapfile -t sources < <(find engine core plugin settings editor lv2 clap vst3 tools tests bench -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort)
clang-format-14 --dry-run --Werror "${sources[@]}"
mapfile -t scripts < <(find . -path ./build\* -prune -o -name '*.sh' -print | sort)
shellcheck vantor .ci/run "${scripts[@]}"
echo "style: ${#sources[@]} sources formatted, ${#scripts[@]} scripts and the driver clean"
