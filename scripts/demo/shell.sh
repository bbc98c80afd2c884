# halyard shell: a macro's hot key typing into a shell, and a menu drawn
# over it, on a terminal of the demo's own (tmux), its screen printed.
heading "Macros in a terminal: halyard shell"
if ! command -v tmux >/dev/null; then
  echo "(tmux is not installed: this part is left out)"
else
  demo_tmux() { tmux -S "$WORK/tmux.sock" -f /dev/null "$@"; }
  demo_screen() {
    sleep 0.5
    echo "  +------------------------------------------------------------+"
    demo_tmux capture-pane -p -t demo | head -n 8 | sed 's/^/  | /'
    echo "  +------------------------------------------------------------+"
  }
  printf '!{F2} < Greeting>\necho Hello from a macro{Return}\n*\n!{AltM} < Menu>\n{MENU;{F2};}\n*\n' \
    >"$WORK/demo-shell.ksm"
  (cd "$WORK" && "$BIN/keystow" demo-shell)
  demo_tmux new-session -d -s demo -x 62 -y 8 -e HALYARD_DIR="$HALYARD_DIR" -e LANG=C.UTF-8 \
    -e PS1='$ ' "$BIN/halyard shell -- sh"
  sleep 0.5
  echo '$ halyard shell -- sh          then F2:'
  demo_tmux send-keys -t demo F2
  demo_screen
  echo 'Alt+M: a menu over the screen'
  demo_tmux send-keys -t demo M-m
  demo_screen
  echo 'Esc: the menu goes, the screen comes back'
  demo_tmux send-keys -t demo Escape
  demo_screen
  demo_tmux send-keys -t demo 'exit' Enter
  sleep 0.3
  demo_tmux kill-server 2>/dev/null || true
fi
