#!/usr/bin/env bash
# validate.sh desktop|appstream|man FILE...: passes only when the validator says nothing is wrong.
set -uo pipefail
kind=$1
shift
need() { command -v "$1" >/dev/null || { echo "$1 is not installed: skipped"; exit 77; }; }
status=0
for file in "$@"; do
  case $kind in
    desktop)
      need desktop-file-validate
      # hints count as faults: the entry must pass without any remark
      out=$(desktop-file-validate "$file" 2>&1) || status=1
      ;;
    appstream)
      need appstreamcli
      out=$(appstreamcli validate --no-net --no-color "$file" 2>&1) || status=1
      # warnings and errors fail (appstreamcli's exit code); infos are reported
      echo "$out"
      out=$(grep -E '^[EW]:' <<<"$out")
      ;;
    man)
      need groff
      out=$(groff -man -Tutf8 -ww -z "$file" 2>&1) || status=1
      ;;
  esac
  if [ -n "$out" ]; then
    echo "$file:"
    echo "$out"
    status=1
  fi
done
exit $status
