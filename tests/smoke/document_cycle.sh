# Sourced by smoke.sh: open a pickle from the command line, switch to edit
# mode, type, save with Control+S, then check the file and open it again.
# Uses fresh, fail, check_eq, find_window, keys and expect_exit0 from smoke.sh.

fresh cycle
# {'a': [1, 2], 'b': 'x'} in protocol 2, written by hand.
printf '\200\002}q\000(X\001\000\000\000aq\001]q\002(K\001K\002eX\001\000\000\000bq\003X\001\000\000\000xq\004u.' > "$D/data.pkl"
( cd "$D" && exec ./lumeridge data.pkl > out.log 2> err.log ) &
PID=$!
W=$(find_window) || fail "cycle: no window"
check_eq "$(xdotool getwindowname "$W")" "Lumeridge ($LUMERIDGE_VERSION) - data.pkl" "cycle: view title"
check_eq "$(sed -n '/^Data:$/,/^End\.$/p' "$D/out.log")" "$(printf "Data:\n{'a': [1, 2], 'b': 'x'}\nEnd.")" "cycle: logged text"
keys "$W" ctrl+e
check_eq "$(xdotool getwindowname "$W")" "Lumeridge ($LUMERIDGE_VERSION) - data.pkl [Edit]" "cycle: edit title"
# The cursor stands after the text: append a second top-level element so
# the whole becomes a tuple.
keys "$W" comma space 4 2
check_eq "$(xdotool getwindowname "$W")" "Lumeridge ($LUMERIDGE_VERSION) - *data.pkl [Edit]" "cycle: changed title"
keys "$W" ctrl+s
sleep 0.3
check_eq "$(xdotool getwindowname "$W")" "Lumeridge ($LUMERIDGE_VERSION) - data.pkl [Edit]" "cycle: title after save"
import -window root "${LUMERIDGE_SMOKE_SHOT:-$WORK/cycle.png}" 2>/dev/null || true
# Control+Q in the panel of a loaded file in edit mode is first a key press
# there, which marks the document changed: the quit question comes up.
keys "$W" ctrl+q
for _ in $(seq 50); do
  Q=$(xdotool search --onlyvisible --name '^Quit$' 2>/dev/null | head -1 || true)
  [ -n "$Q" ] && break; sleep 0.1
done
[ -n "$Q" ] && keys "$Q" Return || fail "cycle: no quit question"
expect_exit0 "$PID" "cycle"
check_eq "$(head -c 2 "$D/data.pkl" | od -An -tx1 | tr -d ' ')" "8003" "cycle: protocol 3"
if command -v python3 > /dev/null; then
  check_eq "$(python3 -c "import pickle,sys; print(repr(pickle.load(open(sys.argv[1],'rb'))))" "$D/data.pkl")" \
    "({'a': [1, 2], 'b': 'x'}, 42)" "cycle: CPython reads the saved value"
fi
( cd "$D" && exec ./lumeridge data.pkl > again.log 2> err2.log ) &
PID=$!
W=$(find_window) || fail "cycle: no window on reopening"
check_eq "$(sed -n '/^Data:$/,/^End\.$/p' "$D/again.log")" "$(printf "Data:\n({'a': [1, 2], 'b': 'x'}, 42)\nEnd.")" "cycle: reopened text"
keys "$W" ctrl+q
expect_exit0 "$PID" "cycle reopen"
