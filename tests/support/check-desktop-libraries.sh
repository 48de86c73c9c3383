#!/bin/sh
# Checks which programs load the desktop's libraries (Qt, libsecret, Hunspell, CLD2, Tesseract):
#     check-desktop-libraries.sh --with PROGRAM... --without PROGRAM...
# Every program after --with must load at least one of them (so that the check is seen to
# work), every program after --without none. Prints each offending program and library.
set -eu

pattern='lib(Qt6[A-Za-z]*|secret-1|hunspell[-0-9.]*|cld2|tesseract)\.so'
expect=""
status=0
for argument in "$@"; do
    case "$argument" in
    --with) expect=with; continue ;;
    --without) expect=without; continue ;;
    esac
    if [ ! -x "$argument" ]; then
        echo "$argument: no such program" >&2
        status=1
        continue
    fi
    found="$(ldd "$argument" | grep -Eo "$pattern" | sort -u | tr '\n' ' ')" || true
    if [ "$expect" = with ] && [ -z "$found" ]; then
        echo "$argument: loads none of the desktop libraries although it should" >&2
        status=1
    elif [ "$expect" = without ] && [ -n "$found" ]; then
        echo "$argument: loads $found" >&2
        status=1
    fi
done
exit "$status"
