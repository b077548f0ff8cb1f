# Waiting that costs no processor time, for the tests written in the shell
# (sourced). Every process a poll starts (sleep, cat, a subshell for $(...))
# takes some 15 ms of processor time to start in a virtual machine, most of
# it in the kernel: a test polling ten times a second that way spent a core's
# third on waiting alone, taken from the tests beside it on a loaded machine.

# A pipe that nobody writes to, which read waits on until its time is up.
exec {shell_waits_pipe}<> <(:)

# pause SECONDS: sleeps without starting a process.
pause() {
  read -r -t "$1" -u "$shell_waits_pipe" _ || true
}

# read_whole VARIABLE FILE: the file's text, as $(cat FILE) gives it (its
# last line breaks dropped), read without a process; empty where the file
# cannot be read.
read_whole() {
  local -n read_whole_into=$1
  read_whole_into=
  [ -r "$2" ] && { IFS= read -r -d '' read_whole_into <"$2" || true; }
  while [[ $read_whole_into == *$'\n' ]]; do read_whole_into=${read_whole_into%$'\n'}; done
}

# poll_pause: the pause before the next try of a poll that starts processes
# (xdotool, xprop), in a loop that counts the tenths of a second it has
# waited in the variable tenths: a tenth at first, half a second once the
# wait has lasted a few seconds, so that a long wait on a loaded machine
# polls twice a second, not ten times. The loop's bound in tenths stays the
# time it waits at most.
poll_pause() {
  if ((tenths < 30)); then
    pause 0.1
    tenths=$((tenths + 1))
  else
    pause 0.5
    tenths=$((tenths + 5))
  fi
}
