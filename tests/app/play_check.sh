#!/usr/bin/env bash
# Checks the play command end to end.
#   play_check.sh window BINARY       opens the window for a few frames; exit 0
#   play_check.sh no-display BINARY   without a display: one sentence, non-zero exit
set -u
mode="$1"
binary="$2"
case "$mode" in
  window)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      if ! command -v xvfb-run >/dev/null 2>&1; then
        echo "no display and no xvfb-run: skipped"
        exit 77
      fi
      exec xvfb-run -a -s "-screen 0 1280x720x24" "$binary" --frames 5
    fi
    exec "$binary" --frames 5
    ;;
  no-display)
    err="$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$binary" --frames 5 2>&1 >/dev/null)"
    rc=$?
    echo "exit code: $rc"
    echo "error output: $err"
    [ "$rc" -ne 0 ] || { echo "expected a non-zero exit code"; exit 1; }
    [ "$err" = "No display is available, so the game window cannot open." ] || { echo "unexpected error output"; exit 1; }
    exit 0
    ;;
esac
echo "unknown mode $mode"
exit 2
