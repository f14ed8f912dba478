#!/usr/bin/env bash
# Whether this run installs, builds and tests the browser build. ARDENTIX_WEB=1: always; ARDENTIX_WEB=0:
# never; unset: only on a machine with four or more cores, since the web build alone takes about
# 35 minutes on two. Exit 0 for yes; exit 1 for no, with the reason on stdout.
case "${ARDENTIX_WEB:-}" in
  1) exit 0 ;;
  0) echo "the browser build is switched off (ARDENTIX_WEB=0)"; exit 1 ;;
esac
cores=$(nproc 2>/dev/null || echo 1)
if [ "$cores" -lt 4 ]; then
  echo "this machine has $cores cores: the browser build is left out to keep the test run short (ARDENTIX_WEB=1 includes it)"
  exit 1
fi
exit 0
