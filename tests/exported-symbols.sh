#!/usr/bin/env bash
# Lists the dynamic symbols a plug-in binary defines and fails on any that is
# not one of the allowed entry points.
# Usage: exported-symbols.sh BINARY SYMBOL...
set -euo pipefail
binary="$1"
shift
allowed=" $* "
unexpected=()
while read -r name; do
    [[ "$allowed" == *" $name "* ]] || unexpected+=("$name")
done < <(nm -D --defined-only "$binary" | awk '{ print $NF }' | sed 's/@.*//')

if [ ${#unexpected[@]} -gt 0 ]; then
    echo "$binary exports more than its entry points:"
    printf '  %s\n' "${unexpected[@]}" | c++filt
    exit 1
fi
echo "$binary exports only: $*"
