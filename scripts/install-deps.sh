#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, if missing.
set -eu
# Usage: install-deps.sh [--test] [PACKAGE...]
# Without --test: what building and running the engine needs. Debian's
# Gaviota probing library gives the engine tablebase support, and its 3-man
# tables (gaviotatb), which the build links as TB next to the engine, win
# king and rook or queen against king; the KPK bitbase and tablebase tests
# also check against them. pgn-extract's eco.pgn gives the default opening
# book its lines; the tests also read the saved games back with it.
pkgs="cmake g++ make libgtest-dev libgaviotatb-dev zlib1g-dev gaviotatb pgn-extract"
if [ "${1:-}" = "--test" ]; then
  shift
  # The 32-bit ARM build: Debian's cross compiler, the user-mode emulator that
  # runs the ARM programs, and the GoogleTest sources built for the target.
  pkgs="$pkgs g++-arm-linux-gnueabihf qemu-user googletest"
  # The real xboard GUI on a virtual display plays matches against Fairy-Max,
  # the engine also as a UCI engine through polyglot.
  pkgs="$pkgs xboard xvfb xauth polyglot fairymax"
  # The format check (scripts/format.sh --check).
  pkgs="$pkgs clang-format"
fi
pkgs="$pkgs $*"
missing=""
for p in $pkgs; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
fi
