# Sourced by smoke.sh: pasting into the panel with nothing on the clipboard
# or the primary selection inserts nothing (Qt's own paste crashes there),
# and a paste of real text goes in where the cursor is.
# Uses fresh, fail, check_eq, find_window, keys and expect_exit0 from smoke.sh.

fresh paste
# [1] in protocol 2, written by hand.
printf '\200\002]q\000K\001a.' > "$D/one.pkl"
( cd "$D" && exec ./lumeridge one.pkl > out.log 2> err.log ) &
PID=$!
W=$(find_window) || fail "paste: no window"
keys "$W" ctrl+e
# No program owns the clipboard or the selection yet.
keys "$W" ctrl+v shift+Insert
xdotool mousemove --window "$W" 200 120 click 2
# Control+Shift+Insert pastes, and as Control+Insert it also asks for a New.
keys "$W" ctrl+shift+Insert
for _ in $(seq 50); do
  B=$(xdotool search --onlyvisible --name '^New Pickle file$' 2>/dev/null | head -1 || true)
  [ -n "$B" ] && break; sleep 0.1
done
[ -n "$B" ] && keys "$B" Escape || fail "paste: no New question after Control+Shift+Insert"
sleep 0.3
kill -0 "$PID" 2>/dev/null || fail "paste: the program ended on an empty clipboard"
# Copy the whole text, then paste it after ", " at the end: a tuple of two.
keys "$W" ctrl+a ctrl+c ctrl+End comma space ctrl+v
keys "$W" ctrl+s
sleep 0.3
keys "$W" ctrl+q
for _ in $(seq 50); do
  Q=$(xdotool search --onlyvisible --name '^Quit$' 2>/dev/null | head -1 || true)
  [ -n "$Q" ] && break; sleep 0.1
done
[ -n "$Q" ] && keys "$Q" Return
expect_exit0 "$PID" "paste"
if command -v python3 > /dev/null; then
  check_eq "$(python3 -c "import pickle,sys; print(repr(pickle.load(open(sys.argv[1],'rb'))))" "$D/one.pkl")" \
    "([1], [1])" "paste: the pasted text was saved"
fi
