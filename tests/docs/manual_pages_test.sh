#!/usr/bin/env bash
# The manual pages as the build makes them, where the README says they are:
# man -l renders each at 80 columns without a warning, groff with every
# warning on finds nothing, and nothing of the template is left unfilled.
#
#   manual_pages_test.sh PAGE...
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: manual_pages_test.sh PAGE..." >&2; exit 2; }
warned=$(mktemp /tmp/manual-pages.XXXXXX)
trap 'rm -f "$warned"' EXIT
failures=0
for page in "$@"; do
    name=$(basename "$page" .1)
    before=$failures
    if [ ! -s "$page" ]; then
        echo "FAILED: $page: no such page (is the manual_pages target built?)" >&2
        failures=$((failures + 1))
        continue
    fi
    rendered=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$warned" || echo "man failed")
    if [ -s "$warned" ]; then
        echo "FAILED: $name: man -l warns:" >&2
        head -n 5 "$warned" >&2
        failures=$((failures + 1))
    fi
    if ! grep -q "^NAME" <<<"$rendered" || ! grep -q "^ *$name " <<<"$rendered"; then
        echo "FAILED: $name: man -l shows no NAME section for $name" >&2
        failures=$((failures + 1))
    fi
    if warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1) && [ -n "$warnings" ]; then
        echo "FAILED: $name: groff -ww warns: $(head -n 3 <<<"$warnings")" >&2
        failures=$((failures + 1))
    fi
    if grep -n '@[A-Z_]*@' "$page" >&2; then
        echo "FAILED: $name: template fields left unfilled (above)" >&2
        failures=$((failures + 1))
    fi
    [ "$failures" -eq "$before" ] && echo "ok: $name ($page)"
done
exit $((failures > 0))
