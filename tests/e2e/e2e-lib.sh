# What the window's end-to-end scripts share (sourced, not run). Each script:
#   e2e_require TOOL...        exits 77 (skipped) when a tool is missing
#   e2e_in_xvfb "$@"           re-runs the script under its own Xvfb when it is not in one yet
#   e2e_workdir NAME           makes $work and, at exit, ends $app_pid (the app under test, if still
#                              running) and removes $work

e2e_require() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (bash tools/setup-deps.sh --test)"
      exit 77
    fi
  done
}

# CI has no display: the test gives itself one, large enough for the window at 2x.
e2e_in_xvfb() {
  if [ -z "${ZANIFON_E2E_IN_XVFB:-}" ]; then
    export ZANIFON_E2E_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x1000x24 -nolisten tcp" bash "$0" "$@"
  fi
}

e2e_cleanup() {
  if [ -n "${app_pid:-}" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -TERM "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

e2e_workdir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/zanifon-$1-XXXXXX")
  app_pid=
  trap e2e_cleanup EXIT
}
