# Sourced by the install tests. limited COMMAND...: runs the command with a
# time limit, so that a hang fails the test (and its cleanup still runs)
# instead of stopping it.
limited() {
  if command -v timeout >/dev/null 2>&1; then
    timeout 60 "$@"
  else
    "$@"
  fi
}
