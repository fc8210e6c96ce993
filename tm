#!/usr/bin/env bash
# TesserMail developer commands. Run "./tm help" for the list.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"

# Every Debian package the build, the tests and the benchmarks use; one list, one place,
# one package a line in alphabetical order.
PACKAGES=(
  arc
  arj
  build-essential
  clang
  cmake
  desktop-file-utils
  dnsmasq-base
  dovecot-core
  dovecot-imapd
  dovecot-pop3d
  fetchmail
  fonts-dejavu-core
  fonts-liberation2
  gcab
  gnupg
  libarchive-dev
  libbenchmark-dev
  libclang-rt-14-dev
  libcurl4-openssl-dev
  libgmock-dev
  libgtest-dev
  libsqlite3-dev
  libssl-dev
  locales
  media-types
  mutt
  ninja-build
  nomarch
  openssl
  pkg-config
  poppler-utils
  postfix
  python3
  python3-aiosmtpd
  python3-pyftpdlib
  qt6-base-dev
  shared-mime-info
  sharutils
  sqlite3
  stress-ng
  swaks
  tmux
  trayer
  tzdata
  unzip
  xdg-utils
  xvfb
  zip
  zlib1g-dev
)

JOBS=$(nproc 2>/dev/null || echo 2)

missing_packages() {
  local p status
  for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || echo "$p"
  done
}

cmd_deps() {
  local missing
  missing=$(missing_packages)
  [[ -z "$missing" ]] && return 0
  echo "tm: installing missing packages:" $missing
  local sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  # The test peers (mail and DNS servers) are started by the tests themselves: a policy that refuses
  # every service start keeps their packages from starting a system instance on install.
  local policy=/usr/sbin/policy-rc.d held=""
  if [[ ! -e "$policy" && ! -L "$policy" ]]; then
    held=1
    trap "$sudo rm -f '$policy'" EXIT
    trap 'exit 130' INT TERM HUP
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
  fi
  # postfix asks how to configure the system's mail; the tests run private instances of their own.
  echo "postfix postfix/main_mailer_type select No configuration" | $sudo debconf-set-selections
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq --no-install-recommends $missing
  if [[ -n "$held" ]]; then
    $sudo rm -f "$policy"
    trap - EXIT INT TERM HUP
  fi
}

configure() { # <build dir> <cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# The libFuzzer targets, built by clang with the sanitizers in their own folder.
build_fuzzers() {
  configure build/fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTM_FUZZ=ON -DTM_TESTS=OFF -DTM_BENCH=OFF
  cmake --build build/fuzz -j "$JOBS" --target tm_fuzzers
}

# How much longer than on a quiet machine the tests may wait (platform/testing/TimeScale.h): a value set
# by the caller is kept; else twice the load average per core, at least 1. Set before configuring, as
# CTest's limits grow with it too.
export_time_scale() {
  if [[ -z "${TM_TEST_TIME_SCALE:-}" ]]; then
    TM_TEST_TIME_SCALE=$(awk -v cores="$JOBS" '{ s = $1 / cores * 2; printf "%.1f", s < 1 ? 1 : s }' /proc/loadavg)
  fi
  export TM_TEST_TIME_SCALE
  echo "tm: test time scale $TM_TEST_TIME_SCALE (load $(cut -d' ' -f1 /proc/loadavg) on $JOBS cores)"
}

configure_test() { # <more cmake args...>
  configure build/test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DTM_SANITIZE=ON -DTM_WERROR=ON -DTM_TESTS=ON -DTM_BENCH=OFF "$@"
}

cmd_test() {
  cmd_deps
  export_time_scale
  build_fuzzers
  configure_test -DTM_FUZZ_BUILD_DIR="$PWD/build/fuzz" -DTM_FUZZ_SECONDS=60
  cmake --build build/test -j "$JOBS"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
  ctest --test-dir build/test --output-on-failure -j "$JOBS" "$@"
}

# The end-to-end proof alone: the test build's tesser and setup-unattended against real mail servers.
cmd_e2e() {
  cmd_deps
  export_time_scale
  configure_test
  cmake --build build/test -j "$JOBS" --target tesser setup-unattended Postglass
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  ctest --test-dir build/test --output-on-failure -L e2e "$@"
}

cmd_build() {
  cmd_deps
  configure build/release -DCMAKE_BUILD_TYPE=Release -DTM_TESTS=OFF -DTM_BENCH=ON
  cmake --build build/release -j "$JOBS"
}

cmd_bench() { # [--quick] [benchmark args...]
  local quick=()
  if [[ "${1:-}" == "--quick" ]]; then
    # Each benchmark once, to see that they all run: a minimum time of 0 stops after the first iteration.
    quick=(--benchmark_min_time=0)
    shift
  fi
  cmd_build
  local b
  for b in build/release/bench/*_bench; do
    [[ -x "$b" ]] || continue
    echo "== $(basename "$b")"
    "$b" "${quick[@]}" "$@"
  done
}

cmd_fuzz() { # [seconds]
  local seconds=${1:-600}
  [[ "$seconds" =~ ^[0-9]+$ ]] || { echo "tm: fuzz takes a number of seconds" >&2; exit 2; }
  cmd_deps
  export_time_scale
  build_fuzzers
  configure build/test -DTM_FUZZ_BUILD_DIR="$PWD/build/fuzz" -DTM_FUZZ_SECONDS="$seconds"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  ctest --test-dir build/test --output-on-failure -L fuzz -j "$JOBS"
}

cmd_shots() {
  cmd_deps
  configure_test
  cmake --build build/test -j "$JOBS" --target tm_shots
  local list
  for list in build/test/shots/*.path; do
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$(cat "$list")" shots
  done
  shots_tray
}

# The tray icon as a desktop shows it: a private X server on a free display with trayer as its status
# area, the screen grabbed with the icon in it; both ended by their process ids.
shots_tray() {
  local work xvfb trayer status=0
  work=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 480x160x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  if [[ ! -s "$work/display" ]]; then
    echo "tm: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2
    kill "$xvfb" 2>/dev/null || true; rm -rf "$work"; return 1
  fi
  local display=":$(cat "$work/display")"
  DISPLAY=$display trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
    --transparent false --tint 0x303030 >"$work/trayer.log" 2>&1 &
  trayer=$!
  # Qt's X11 support keeps a few bytes of the system bus library to the end: not ours to free.
  DISPLAY=$display QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
    build/test/proxy/ui/tm_proxy_ui_shots --tray shots || status=$?
  kill "$trayer" "$xvfb" 2>/dev/null || true
  wait "$trayer" "$xvfb" 2>/dev/null || true
  rm -rf "$work"
  return "$status"
}

# The main job: the proxy on the installation in ./var, made there unattended the first time (a local demo:
# user Administrator with the empty password, one key pair for $USER@localhost). Ctrl-C ends it.
# The programs ./tm run runs or links into the installation; only these (and what they link) are built.
RUN_PROGRAMS=(tesser setup-unattended TesserDesktop TesserMGR Postglass regsvr)

cmd_run() {
  echo "tm run: [1/4] checking the Debian packages"
  cmd_deps
  echo "tm run: [2/4] building ${RUN_PROGRAMS[*]} in build/release (the first time takes a while)"
  configure build/release -DCMAKE_BUILD_TYPE=Release -DTM_TESTS=OFF -DTM_BENCH=ON
  cmake --build build/release -j "$JOBS" --target "${RUN_PROGRAMS[@]}"
  local var="$PWD/var"
  export TESSERMAIL_REGISTRY="$var/registry"
  if [[ ! -e "$var/WS.INI" ]]; then
    echo "tm run: [3/4] making the installation in $var"
    build/release/setup/setup-unattended "$var"
  else
    echo "tm run: [3/4] using the installation in $var"
  fi
  # The programs the tray starts are looked for in the installation's folder, as an installed suite has
  # them (and regsvr, which the manager's uninstall starts there); link in those that are built.
  local program
  for program in build/release/manager/program/TesserMGR build/release/desktop/program/TesserDesktop \
    build/release/viewer/program/Postglass build/release/platform/regsvr; do
    [[ -x "$program" ]] && ln -sfn "$PWD/$program" "$var/$(basename "$program")"
  done
  echo "tm run: [4/4] starting tesser (Ctrl-C ends it)"
  exec build/release/proxy/tesser/tesser "$@"
}

usage() {
  cat <<USAGE
usage: ./tm <command>
  deps    install the Debian packages the project needs (only those missing)
  test    deps, sanitizer build in build/test, all tests with CTest, each fuzzer for 60 s (extra args go to ctest)
  e2e     deps, then only the end-to-end proof: two proxies of the test build through real mail servers
  build   deps, Release build in build/release
  bench   Release build, then every benchmark program (extra args go to each); --quick runs each once
  shots   render the dialogs and the proxy's windows (and its tray icon on a private X server) into PNG
          files under shots/ for a person to look at
  fuzz    build the fuzzers (clang) and run each for [seconds] (default 600); finds go to build/fuzz/artifacts
  run     the main job: builds only the programs it needs, then the mail proxy on the installation in ./var
USAGE
}

case "${1:-help}" in
  deps) shift; cmd_deps ;;
  test) shift; cmd_test "$@" ;;
  e2e) shift; cmd_e2e "$@" ;;
  build) shift; cmd_build ;;
  bench) shift; cmd_bench "$@" ;;
  fuzz) shift; cmd_fuzz "$@" ;;
  shots) shift; cmd_shots ;;
  run) shift; cmd_run "$@" ;;
  help|-h|--help) usage ;;
  *) usage >&2; exit 2 ;;
esac
