# Sourced by the test scripts (after set -eE): steps that are announced and timed, and a
# failure that names the step it happened in, with its exit status and the command.
script_name=$(basename "$0")
step=""
step_started=$SECONDS
timings=()
trap 'status=$?
      echo "$script_name: FAILED in the step \"$step\" with exit status $status" \
           "(line $LINENO: $BASH_COMMAND)" >&2
      exit $status' ERR

# Closes the step before (its time goes to the summary) and announces the next.
begin() {
  [ -z "$step" ] || timings+=("$(printf '%5d s  %s' $((SECONDS - step_started)) "$step")")
  step=$1
  step_started=$SECONDS
  echo "== $step"
}

# Ends the run with a message that names the step.
fail() {
  echo "$script_name: FAILED in the step \"$step\": $*" >&2
  exit 1
}

# Closes the last step and shows how long each took.
show_times() {
  begin "done"
  printf '%s\n' "Times:" "${timings[@]}"
}
