#!/usr/bin/env bash
# Every shell script of the source tree (*.sh and files starting with a shell's "#!") is
# clean under ShellCheck with the settings of .shellcheckrc. Build folders and the demo's
# folder are not sources.
# Usage: tests/shellcheck.sh SOURCE-DIR
set -euo pipefail
cd "$1"

scripts=()
while IFS= read -r -d '' file; do
    if [[ $file == *.sh ]] || head -n 1 "$file" | grep -qE '^#!.*[/ ](ba|da)?sh( |$)'; then
        scripts+=("$file")
    fi
done < <(find . \( -path ./.git -o -path './build*' -o -path ./demo-run -o -path ./out \) -prune \
    -o -type f -print0)

[ ${#scripts[@]} -gt 0 ] || { echo "no shell scripts found in $PWD" >&2; exit 1; }
echo "shellcheck: ${#scripts[@]} scripts"
shellcheck "${scripts[@]}"
