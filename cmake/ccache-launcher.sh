#!/usr/bin/env bash
# Runs one compiler command through ccache (the build's compiler launcher):
#     ccache-launcher.sh SOURCE_ROOT CCACHE COMPILER ARGUMENTS...
# Clones of the tree in different folders share cache entries: ccache sees the paths below the
# source root relative to it (and the debug information names them relative to it too).
#
# A precompiled header holds the absolute paths of the files it was made from, and the compiler
# refuses it once one of them changes or goes away: one taken from the cache could name another
# clone's files. So precompiled headers are always compiled, never cached (there are only a few),
# and a file that uses one must not be keyed by its bytes, which differ from clone to clone:
# beside each precompiled header this writes a digest of what it was made from, its command and
# the contents of the headers it read, with the clone's folder left out, and ccache hashes that
# digest in place of the precompiled header (pch_external_checksum).
set -euo pipefail
root="$1"
ccache="$2"
shift 2

export CCACHE_BASEDIR="$root"
creates_pch=0
uses_pch=0
output=""
depfile=""
previous=""
for argument in "$@"; do
  case "$argument" in
  -emit-pch) creates_pch=1 ;;
  -include-pch) uses_pch=1 ;;
  esac
  case "$previous" in
  -o) output="$argument" ;;
  -MF) depfile="$argument" ;;
  esac
  previous="$argument"
done

if [ "$creates_pch" = 1 ]; then
  rm -f "$output.sum"
  "$@"
  # The command with the clone's folder left out, then each header read and its digest; files
  # below the source root are named relative to it, the others (the system's) by their own path.
  {
    printf '%s\n' "${@//"$root"/.}"
    sed -e 's/^[^:]*://' -e 's/\\$//' "$depfile" | tr -s ' \t' '\n\n' | sed '/^$/d' | sort -u |
      tr '\n' '\0' | xargs -0 sha256sum -- | sed "s| $root/| ./|"
  } | sha256sum | cut -d' ' -f1 >"$output.sum.tmp"
  mv "$output.sum.tmp" "$output.sum"
  exit 0
fi

if [ "$uses_pch" = 1 ]; then
  # ccache takes precompiled headers only when it may disregard the macros defined before the
  # header is read and the time macros, which none of the precompiled headers uses.
  sloppiness="$("$ccache" --get-config sloppiness 2>/dev/null || true)"
  export CCACHE_SLOPPINESS="${sloppiness:+$sloppiness,}pch_defines,time_macros"
  export CCACHE_PCH_EXTSUM=true
  # The precompiled header's own header is passed to the compiler itself (after -Xclang), where
  # ccache leaves its absolute path as it is: it is named relative to the build folder instead.
  arguments=()
  previous=""
  for argument in "$@"; do
    if [ "$previous" = -Xclang ] && [[ "$argument" == "$root"/*.hxx ]]; then
      argument="$(realpath -s --relative-to=. "$argument")"
    fi
    arguments+=("$argument")
    previous="$argument"
  done
  set -- "${arguments[@]}"
fi
exec "$ccache" "$@"
