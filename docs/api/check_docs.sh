#!/usr/bin/env bash
# Writes the API reference and fails on any warning Doxygen gives for the
# installed headers (an undocumented public class, function, setting, event
# or signal, a broken reference), printing them.
# usage: check_docs.sh BUILD_DIR
set -euo pipefail
build=$1
command -v doxygen >/dev/null || { echo "docs: doxygen is not installed (make deps installs it)" >&2; exit 1; }
cmake --build "$build" --target docs >"$build/docs/docs.log" 2>&1 || { cat "$build/docs/docs.log"; exit 1; }
[ -s "$build/docs/html/index.html" ] || { echo "docs: no reference written" >&2; exit 1; }
grep -q "Using Quadrix" "$build/docs/html/index.html" || { echo "docs: the main page is not the README's 'Using it'" >&2; exit 1; }
if [ -s "$build/docs/warnings.log" ]; then
    cat "$build/docs/warnings.log" >&2
    echo "docs: $(wc -l <"$build/docs/warnings.log") warning lines" >&2
    exit 1
fi
echo "docs: $(find "$build/docs/html" -name '*.html' | wc -l) pages, no warnings"
