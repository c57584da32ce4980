# Sourced by the shell tests: one line of output per check, and a summary that sets the status.
#   check <description> <command...>   runs the command; it passes when the command succeeds
#   checks_done                        prints the counts; fails when any check failed
passed=0
failed=0
check() {
  local description="$1"; shift
  if "$@"; then passed=$((passed + 1)); echo "ok - $description"
  else failed=$((failed + 1)); echo "not ok - $description"; fi
}
checks_done() {
  echo "$passed passed, $failed failed"
  test "$failed" = 0
}
