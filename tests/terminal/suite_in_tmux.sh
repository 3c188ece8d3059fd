#!/usr/bin/env bash
# The installed suite on a real terminal: a shell inside a private tmux server,
# driven key by key as a person types, the screen read back with its colours.
#
#   suite_in_tmux.sh BUILD_DIR [CMAKE]
set -uo pipefail

build=${1:?usage: suite_in_tmux.sh BUILD_DIR [CMAKE]}
cmake=${2:-cmake}
limit=20  # seconds a single wait may take before the test gives up

if ! command -v tmux >/dev/null 2>&1; then
  echo "FAIL: tmux is not installed; scripts/setup installs it (apt-get install tmux)"
  exit 1
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qzterm.XXXXXX") || exit 1
export TMUX_TMPDIR=$tmp
unset TMUX TMUX_PANE
sock="qzterm-$$-$RANDOM"
tm() { tmux -L "$sock" "$@"; }
# Should this script be killed outright, the watchdog still ends the server.
(
  while kill -0 $$ 2>/dev/null; do sleep 1; done
  tmux -L "$sock" kill-server
  rm -rf "$tmp"
) >/dev/null 2>&1 &
watchdog=$!
cleanup() {
  kill "$watchdog" 2>/dev/null
  tm kill-server >/dev/null 2>&1
  rm -rf "$tmp"
}
trap cleanup EXIT

prefix=$tmp/prefix
work=$tmp/work
mkdir -p "$prefix" "$work" "$tmp/home"
# As the one component: its manifest stays apart from that of a plain install.
if ! "$cmake" --install "$build" --component qzsuite --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  echo "FAIL: cmake --install $build"
  exit 1
fi
suite=$prefix/lib/qzsuite

# --- the terminal -----------------------------------------------------------

cat >"$tmp/tmux.conf" <<'EOF'
set -g status off
set -g default-terminal xterm-256color
set -g remain-on-exit on
set -g history-limit 2000
EOF

tmux -f "$tmp/tmux.conf" -L "$sock" new-session -d -x 100 -y 40 -c "$work" \
  "env -i PATH=/usr/bin:/bin HOME='$tmp/home' TERM=xterm-256color LANG=C \
     QZSUITE_CLOCK='12-22-2026 10:30:00' PS1='PROMPT\$ ' bash --norc --noprofile" || {
  echo "FAIL: could not start a tmux server"
  exit 1
}

prompt='PROMPT$ '
failures=0

show_pane() {
  echo "----- last screen (plain) -----"
  tm capture-pane -p -N 2>/dev/null | sed -e 's/ *$//' -e '/./,$!d'
  echo "----- last screen (escape sequences shown as ESC) -----"
  tm capture-pane -p -e 2>/dev/null | sed -e 's/\x1b/ESC/g' -e '/./,$!d'
  echo "-------------------------------"
}

fatal() {
  echo "FAIL: $*"
  show_pane
  exit 1
}

check() {  # check DESCRIPTION COMMAND...: a failed assertion is reported, the run goes on
  local what=$1
  shift
  if "$@"; then return 0; fi
  echo "FAIL: $what"
  failures=$((failures + 1))
  show_pane
}

# The screen as a person reads it up to the cursor: every row above the
# cursor without its trailing blanks, then the cursor row up to the cursor.
# Sets $screen.
read_screen() {
  screen=$(screen_rows; printf '|')  # the mark keeps the line ends at the cursor
  screen=${screen%|}
}
screen_rows() {
  tm display-message -p '#{cursor_x} #{cursor_y}' \; capture-pane -p -N |
    awk 'NR == 1 { cx = $1; cy = $2; next }
         NR - 2 < cy { sub(/ +$/, ""); print; next }
         NR - 2 == cy { while (length($0) < cx) $0 = $0 " "; printf "%s", substr($0, 1, cx); exit }'
}

# Waits until the screen up to the cursor ends with the literal TEXT.
wait_end() {
  local text=$1 start=$SECONDS
  until read_screen && [[ $screen == *"$text" ]]; do
    ((SECONDS - start < limit)) || fatal "no '$text' at the cursor within $limit s"
    sleep 0.05
  done
}

# Waits until the screen up to the cursor matches the extended regular expression.
wait_match() {
  local regex=$1 what=$2 start=$SECONDS
  until read_screen && [[ $screen =~ $regex ]]; do
    ((SECONDS - start < limit)) || fatal "$what not on the screen within $limit s"
    sleep 0.05
  done
}

type_line() {
  tm send-keys -l -- "$1"
  tm send-keys Enter
}

ask() {  # ask PROMPT REPLY: waits for the question, then types the reply
  wait_end "$1"
  type_line "$2"
}

# Waits for a fresh shell prompt (the cursor just after it).
wait_prompt() {
  wait_match "(^|"$'\n'")PROMPT\\\$ \$" "a fresh shell prompt"
}

cursor_row() { tm display-message -p '#{cursor_y}'; }
row_text() { tm capture-pane -p -N -S "$1" -E "$1"; }  # a row as written, blanks included

row_of() {  # the first visible row holding the literal TEXT, or nothing
  tm capture-pane -p -N | grep -n -F -m1 -- "$1" | cut -d: -f1 | awk '{ print $1 - 1 }'
}

# The attributes of each character of TEXT in ROW, from capture-pane -e of
# that row alone, so the state starts from the defaults. Prints the distinct
# states met along the text, such as "fg=97 bg=44" or "default".
attributes() {
  local row=$1 text=$2
  tm capture-pane -p -e -N -S "$row" -E "$row" | awk -v text="$text" '
    function reset() { delete on; fg = ""; bg = "" }
    function state(  s, k, n, keys) {
      s = ""
      if (fg != "") s = s " fg=" fg
      if (bg != "") s = s " bg=" bg
      n = 0
      for (k in on) keys[++n] = k
      for (i2 = 1; i2 <= n; i2++)      # a fixed order, whatever the hash order
        for (j2 = i2 + 1; j2 <= n; j2++)
          if (keys[j2] < keys[i2]) { t2 = keys[i2]; keys[i2] = keys[j2]; keys[j2] = t2 }
      for (k = 1; k <= n; k++) s = s " " keys[k]
      return s == "" ? "default" : substr(s, 2)
    }
    function sgr(params,  p, n, i, v) {
      n = split(params, p, /[;:]/)
      if (n == 0) { reset(); return }
      for (i = 1; i <= n; i++) {
        v = p[i] + 0
        if (p[i] == "" || v == 0) reset()
        else if (v == 1) on["bold"] = 1
        else if (v == 2) on["dim"] = 1
        else if (v == 3) on["italic"] = 1
        else if (v == 4) on["underline"] = 1
        else if (v == 5 || v == 6) on["blink"] = 1
        else if (v == 7) on["reverse"] = 1
        else if (v == 8) on["hidden"] = 1
        else if (v == 9) on["strike"] = 1
        else if (v == 22) { delete on["bold"]; delete on["dim"] }
        else if (v == 23) delete on["italic"]
        else if (v == 24) delete on["underline"]
        else if (v == 25) delete on["blink"]
        else if (v == 27) delete on["reverse"]
        else if (v == 28) delete on["hidden"]
        else if (v == 29) delete on["strike"]
        else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) fg = v
        else if (v == 39) fg = ""
        else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) bg = v
        else if (v == 49) bg = ""
        else if (v == 38 || v == 48) {
          c = (p[i + 1] == 5) ? p[i] ";5;" p[i + 2] : p[i] ";2;" p[i + 2] ";" p[i + 3] ";" p[i + 4]
          i += (p[i + 1] == 5) ? 2 : 4
          if (v == 38) fg = c; else bg = c
        } else on["sgr" v] = 1
      }
    }
    {
      reset(); plain = ""; n = 0
      line = $0
      while (length(line) > 0) {
        if (substr(line, 1, 2) == "\033[") {
          match(line, /^\033\[[0-9;:?]*[@-~]/)
          seq = substr(line, 1, RLENGTH)
          if (substr(seq, RLENGTH, 1) == "m") sgr(substr(seq, 3, RLENGTH - 3))
          line = substr(line, RLENGTH + 1)
        } else {
          plain = plain substr(line, 1, 1); at[++n] = state()
          line = substr(line, 2)
        }
      }
      k = index(plain, text)
      if (k == 0) { print "absent"; exit }
      seen = ""
      for (i = k; i < k + length(text); i++)
        if (index("|" seen "|", "|" at[i] "|") == 0) seen = (seen == "" ? at[i] : seen "|" at[i])
      print seen
      exit
    }'
}

expect_attributes() {  # expect_attributes TEXT STATE: TEXT on the screen is shown in STATE
  local text=$1 want=$2 row got
  row=$(row_of "$text")
  if [[ -z $row ]]; then
    check "'$text' is on the screen" false
    return
  fi
  got=$(attributes "$row" "$text")
  check "'$text' in '$want', found '$got'" [ "$got" = "$want" ]
}

expect_screen() {  # expect_screen TEXT: the whole screen up to the cursor is TEXT
  local got
  read_screen
  got=$screen
  check "screen up to the cursor is:
$1
----- found -----
$got" [ "$got" = "$1" ]
}

# After a program ends: the shell prompt, shown in the terminal's default colours.
expect_default_prompt() {
  local row got
  wait_prompt
  row=$(cursor_row)
  got=$(attributes "$row" "$prompt")
  check "the prompt after $1 in the default colours, found '$got'" [ "$got" = default ]
}

run_program() {  # types the command that starts a program of the installed suite
  wait_prompt
  type_line "$(printf '%q' "$suite/$1")"
}

# --- texts the programs show ------------------------------------------------

banner='Q Z   C o m p u t e r   S e c u r i t y    V1.53 KVELTAR2'
menu_prompt=' Enter Which Option NUMBER ====> ? '
menu_top='  -------> QZ Security by Encipherment <-------'
menu_screen="$menu_top


  Options:       IBM PC-DOS  8 0 8 8  Version

   (1) SuperEncipherment of Binary FILES resulting in
       binary FILES. This data will contain non-printable
       characters. Read files as Sectors. No Console input.

   (2) SuperEncipherment of Printable data input from files
       or Console. The output is always printable and is
       line-oriented; using carriage returns <CR>. The
       output may go to the printer, a file, or the console.

   (3) Documentation/Help screen
   (4) Securely Delete & Erase a file; and its data
   (5) Verify Security Integrity; Tamper proof checking

   (9) - - - EXIT / STOP / END of Menu

$menu_prompt"
white_on_blue='fg=97 bg=44'

# KVELTAR2 from its first question up to the keyboard input: clear screen and
# colour on, keys typed at HIGH.
kveltar2_keys() {
  ask 'Does your Terminal Support IBM Clear (CLS) screen (Y or N) ? ' Y
  ask 'Do you have COLOR installed on your PC (Y or N) ? ' Y
  ask 'Do you wish some instructions/Help (Y or N) ? ' N
  ask 'Do You Wish Debuging Statistics (Y or N) ? ' N
  ask 'Do You Wish to Load KEYS from a FILE (Y or N) ? ' N
  ask ' (N or A) ? ' N
  ask ' Enter H for HIGH or L for LOW (H or L) ? ' H
  ask ' A(1) ? ? ' 7932
  local j
  for j in 1 2 3 4 5 6 7; do ask " B( $j ) ? " $(((j + 1) * 7919 + 13)); done
  for j in $(seq 1 17); do ask " C( $j ) ? " $(((j + 8) * 7919 + 13)); done
}

# --- 1. OBRANDO, option 2: KVELTAR2 from the keyboard to the screen ----------

run_program OBRANDO
wait_end "$menu_prompt"
type_line 2
ask 'Does your Terminal Support IBM Clear (CLS) screen (Y or N) ? ' Y
ask 'Do you have COLOR installed on your PC (Y or N) ? ' Y

wait_end 'Do you wish some instructions/Help (Y or N) ? '
# The screen was cleared: the banner heads it, nothing of the questions before.
expect_screen "$banner"$'\n\n\n\n\n''Do you wish some instructions/Help (Y or N) ? '
expect_attributes "$banner" "$white_on_blue"
expect_attributes 'Do you wish some instructions/Help (Y or N) ?' "$white_on_blue"
type_line N
ask 'Do You Wish Debuging Statistics (Y or N) ? ' N
ask 'Do You Wish to Load KEYS from a FILE (Y or N) ? ' N

wait_end ' (N or A) ? '
# The six start lines in colours 10 to 15 on 9, the answer letters in 13 on 0.
start_rows=$(row_of 'K V E L T A R 2 ......Textual SuperEncipherment......')
k=0
for fg in 92 96 91 95 93 97; do
  got=$(attributes $((start_rows + k)) 'K V E L T A R 2 ......Textual SuperEncipherment......')
  check "start line $((k + 1)) in fg=$fg bg=44, found '$got'" [ "$got" = "fg=$fg bg=44" ]
  k=$((k + 1))
done
expect_attributes '    Numeric; Number Only key ' "$white_on_blue"
got=$(attributes "$(row_of 'Numeric; Number Only key N')" 'key N')
check "the letter N in fg=95 bg=40 after 'key ', found '$got'" [ "$got" = "$white_on_blue|fg=95 bg=40" ]
type_line N
ask ' Enter H for HIGH or L for LOW (H or L) ? ' H
ask ' A(1) ? ? ' 7932
expect_attributes ' You have Selected HIGH security' "$white_on_blue"
for j in 1 2 3 4 5 6 7; do ask " B( $j ) ? " $(((j + 1) * 7919 + 13)); done
for j in $(seq 1 16); do ask " C( $j ) ? " $(((j + 8) * 7919 + 13)); done
wait_end ' C( 17 ) ? '
expect_attributes ' C( 17 ) ?' "$white_on_blue"
type_line $((25 * 7919 + 13))

ask 'Enter Output file name (Full name): ? ' 'CON:'
ask 'Enter Input FILE (full name): ? ' 'CON:'
ask 'Encode or Decode (E or D) ? ' E

wait_end "--> Terminate Console Input with use '//END'"$'\n\n'
expect_screen "$banner"$'\n\n\n'" * * * R U N N I N G * * *"$'\n\n'"--> Terminate Console Input with use '//END'"$'\n\n'
expect_attributes ' * * * R U N N I N G * * *' 'fg=31 bg=40 blink'
expect_attributes "--> Terminate Console Input with use '//END'" "$white_on_blue"

line1='attack at dawn'
line2='Retreat at noon, by the river.'
nl=$'\n'
type_line "$line1"
wait_match "${nl}${line1}${nl}([^${nl}]+)${nl}${nl}\$" 'the first line enciphered'
cipher1=$(row_text $(($(cursor_row) - 2)))
type_line "$line2"
wait_match "${nl}${line2}${nl}([^${nl}]+)${nl}${nl}\$" 'the second line enciphered'
cipher2=$(row_text $(($(cursor_row) - 2)))
enciphered() { [[ $1 != "$2" && ${#1} -eq ${#2} ]]; }  # as long as typed, not as typed
check "'$line1' shown enciphered, found '$cipher1'" enciphered "$cipher1" "$line1"
check "'$line2' shown enciphered, found '$cipher2'" enciphered "$cipher2" "$line2"
expect_attributes "$line2" "$white_on_blue"
expect_attributes "$cipher2" "$white_on_blue"

type_line '//END'
ask 'Wish to Save newly Computed KEYS to a FILE (Y or N) ? ' N
ask 'Wish to Save Log Statistics for keys used (Y or N) ? ' N
expect_default_prompt 'the normal end of KVELTAR2'
# The end cleared the screen in the default colours: nothing coloured is left.
expect_screen "$prompt"
coloured=$(tm capture-pane -p -e | grep -c $'\x1b')
check "no colour left anywhere on the screen after the normal end ($coloured rows)" [ "$coloured" = 0 ]
check "nothing written in the current folder" [ -z "$(ls -A "$work")" ]

# --- 2. SKALMOR and TRELVIK1 through the menu, then out ---------------------

head -c 200 /dev/urandom >"$work/scratch.txt"
run_program OBRANDO
wait_end "$menu_prompt"
type_line 4
ask 'Enter File to be Erased/Deleted ? ' scratch.txt
wait_end ' <PAUSE> Press ENTER to Continue ? '
check "the erase report" grep -q -F -- ' Erased  256  bytes of file: scratch.txt' <(tm capture-pane -p)
check "the scratch file is gone" [ ! -e "$work/scratch.txt" ]
type_line ''

wait_end "$menu_prompt"
# The menu again, on a cleared screen, in the default colours.
expect_screen "$menu_screen"
expect_attributes "$menu_top" default
expect_attributes "$menu_prompt" default

type_line 5
ask ' Enter which NUMBER to verify ? ' 3
wait_end ' Wish to Verify other Files (Y or N) ? '
expect_attributes ' * * *  R U N N I N G  * * *' 'blink'
check "KVELTAR2.EXE appears A-OK" grep -q -x -F -- ' File KVELTAR2.EXE <<< Appears A-OK >>>' <(tm capture-pane -p)
expect_attributes ' File KVELTAR2.EXE <<< Appears A-OK >>>' default
type_line N
wait_end "$menu_prompt"
expect_screen "$menu_screen"
type_line 9
expect_default_prompt 'the menu'
expect_screen "$prompt"

# --- 3. an error stop in the coloured dialogue -------------------------------

run_program KVELTAR2
kveltar2_keys
ask 'Enter Output file name (Full name): ? ' out.txt
ask 'Enter Input FILE (full name): ? ' missing.txt
# The message on the screen, then standard error's line naming the file, in
# the default colours.
named='KVELTAR2: missing.txt: No such file or directory'
wait_end $'\n''File not found'$'\n'"$named"$'\n'"$prompt"
expect_attributes "$named" default
expect_default_prompt 'the error stop "File not found"'

# --- 4. Ctrl-C in the coloured dialogue --------------------------------------

run_program KVELTAR2
ask 'Does your Terminal Support IBM Clear (CLS) screen (Y or N) ? ' Y
ask 'Do you have COLOR installed on your PC (Y or N) ? ' Y
wait_end 'Do you wish some instructions/Help (Y or N) ? '
tm send-keys C-c
expect_default_prompt 'Ctrl-C in KVELTAR2'

run_program KVELTAR1
ask 'Does your Terminal Support IBM Clear (CLS) Screen (Y or N) ? ' Y
ask 'Do you have COLOR installed on your PC (Y or N) ? ' Y
wait_end 'Do you want Character (C) or Bit (B) Scrambling (B or C) ? '
expect_attributes 'Do you want Character (C) or Bit (B) Scrambling (B or C) ?' "$white_on_blue"
tm send-keys C-c
expect_default_prompt 'Ctrl-C in KVELTAR1'

# The shell is still the one that started: no program left running in the pane.
check "the shell alone runs in the pane" [ "$(tm display-message -p '#{pane_current_command}')" = bash ]

# --- 5. passwords: stars on the screen, Backspace, the terminal's modes -----

# The keyboard's echo and line editing as stty shows them, such as
# "isig icanon echo" (a "-" marks one that is off).
modes() {
  stty -F "$(tm display-message -p '#{pane_tty}')" -a |
    tr ' ' '\n' | grep -x -E -- '-?(isig|icanon|echo)' | paste -s -d ' '
}
reading_secret='isig -icanon -echo'
line_modes='isig icanon echo'
key_display() {  # the last key display shown, without trailing blanks
  tac | sed -n '/--- To Print this screen/,/The following Numeric Keys/p' | tac | sed -e 's/ *$//'
}

low=(Sesame Kumquat-7 Marmalade Zeppelin Quixotic Juxtapose 'Xylophone!')
mkdir -p "$tmp/piped"
printf '%s\n' N N N N N A L "${low[@]}" '' |
  (cd "$tmp/piped" && env -i PATH=/usr/bin:/bin HOME="$tmp/home" LANG=C \
     QZSUITE_CLOCK='12-22-2026 10:30:00' "$suite/KVELTAR2") >"$tmp/piped.screen" 2>&1
expected_keys=$(key_display <"$tmp/piped.screen")
check "a key display from the scripted run" [ -n "$expected_keys" ]

run_program KVELTAR2
ask 'Does your Terminal Support IBM Clear (CLS) screen (Y or N) ? ' N
ask 'Do you have COLOR installed on your PC (Y or N) ? ' N
ask 'Do you wish some instructions/Help (Y or N) ? ' N
ask 'Do You Wish Debuging Statistics (Y or N) ? ' N
ask 'Do You Wish to Load KEYS from a FILE (Y or N) ? ' N
ask ' (N or A) ? ' A
ask ' Enter H for HIGH or L for LOW  (H or L) ? ' L
wait_end '[ 1 ] Enter Password: '
check "the echo off while a password is typed, found '$(modes)'" [ "$(modes)" = "$reading_secret" ]
# A wrong last letter taken back with Backspace.
tm send-keys -l 'Sesamx'
tm send-keys BSpace
wait_end '[ 1 ] Enter Password: *****'
tm send-keys -l 'e'
wait_end '[ 1 ] Enter Password: ******'
tm send-keys Enter
# A wrong start taken back whole with Ctrl-U.
wait_end '[ 2 ] Enter Password: '
tm send-keys -l 'Wrong'
wait_end '[ 2 ] Enter Password: *****'
tm send-keys C-u
wait_end '[ 2 ] Enter Password: '
tm send-keys -l "${low[1]}"
wait_end "[ 2 ] Enter Password: $(printf '%*s' ${#low[1]} '' | tr ' ' '*')"
tm send-keys Enter
for k in 3 4 5 6 7; do ask "[ $k ] Enter Password: " "${low[k - 1]}"; done
wait_end ' <PAUSE> Press Enter to Continue '
check "the echo back after the passwords, found '$(modes)'" [ "$(modes)" = "$line_modes" ]
all=$(tm capture-pane -p -S -)
check "the keys typed with corrections are the scripted run's keys" \
  [ "$(key_display <<<"$all")" = "$expected_keys" ]
for typed in Sesam Wrong "${low[@]:1}"; do
  check "'$typed' nowhere on the screen" [ "${all/"$typed"/}" = "$all" ]
done
type_line ''
ask 'Enter Output file name (Full name): ? ' 'CON:'
wait_end 'Enter Input FILE (full name): ? '
check "an ordinary reply shows as typed" grep -q -x -F 'Enter Output file name (Full name): ? CON:' <(tm capture-pane -p)
tm send-keys C-c
expect_default_prompt 'Ctrl-C after the passwords'

# Ctrl-C in the middle of a password, under a shell that does not repair the
# terminal's modes after a program (dash): the program puts them back itself.
tm new-window -d -n dash -c "$work" \
  "env -i PATH=/usr/bin:/bin HOME='$tmp/home' TERM=xterm-256color LANG=C \
     QZSUITE_CLOCK='12-22-2026 10:30:00' PS1='DASH\$ ' dash -i"
tm select-window -t dash
wait_end 'DASH$ '
type_line "$(printf '%q' "$suite/KVELTAR2")"
ask 'Does your Terminal Support IBM Clear (CLS) screen (Y or N) ? ' N
ask 'Do you have COLOR installed on your PC (Y or N) ? ' Y
ask 'Do you wish some instructions/Help (Y or N) ? ' N
ask 'Do You Wish Debuging Statistics (Y or N) ? ' N
ask 'Do You Wish to Load KEYS from a FILE (Y or N) ? ' N
ask ' (N or A) ? ' A
ask ' Enter H for HIGH or L for LOW  (H or L) ? ' H
wait_end 'Password:'
tm send-keys -l 'Gondwana'
wait_end 'Password:********'
# The first star stands under the rulers' first column.
row=$(cursor_row)
check "the stars start under the ruler" [ "$(row_text $((row - 2)))" = '         123456' ]
expect_attributes 'Password:********' "$white_on_blue"
tm send-keys Enter
wait_match '\(B\) Enter Password of at least \(MIN\)  42  Chars'$'\n'"[^|]*Password:\$" 'the B password question'
tm send-keys -l 'abc'
wait_end 'Password:***'
check "the echo off in the middle of the B password, found '$(modes)'" [ "$(modes)" = "$reading_secret" ]
tm send-keys C-c
wait_end 'DASH$ '
check "the terminal's modes back after Ctrl-C, found '$(modes)'" [ "$(modes)" = "$line_modes" ]
got=$(attributes "$(cursor_row)" 'DASH$ ')
check "the prompt after Ctrl-C in a password in the default colours, found '$got'" [ "$got" = default ]
tm kill-window -t dash

if ((failures > 0)); then
  echo "$failures assertion(s) failed"
  exit 1
fi
echo "PASS: the installed suite on a real terminal"
