# Shared by the real-window tests, which source it: runs the calling script
# under Xvfb, finds the program's window, and drives it at its widgets the way
# a user does: clicks, typing, the mouse wheel, and Quit.

if [ -z "${VOLTIQON_IN_XVFB:-}" ]; then
    VOLTIQON_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

# Every run starts on an empty stand: no settings, data or screenshots of an
# earlier run.
[ -n "${VOLTIQON_TEST_STAND:-}" ] && [ "$PWD" = "$VOLTIQON_TEST_STAND/work" ] ||
    fail "run through ctest, which gives each test a stand of its own"
rm -rf "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
find . -mindepth 1 -delete

# What a script must undo however it ends; it may define its own.
at_exit() { :; }
trap 'at_exit' EXIT

# The centre of a widget in window coordinates, as the window lays itself out
# under Xvfb with the DejaVu fonts; the tab pages start below the tab bar.
at() {
    case $1 in
    Connect) echo 77 31 ;; OnOff) echo 230 45 ;; Output) echo 80 70 ;; Quit) echo 715 31 ;;
    LED) echo 145 30 ;; lcdVoltage) echo 385 45 ;; lcdCurrent) echo 580 45 ;;
    tabMain) echo 37 104 ;; tabVoltPlayer) echo 111 104 ;; tabCurrRead) echo 199 104 ;;
    tabTest) echo 268 104 ;; tabConfig) echo 327 104 ;; tabLogger) echo 386 104 ;;
    LogStart) echo 69 500 ;; LogStop) echo 159 500 ;; LogPeriod) echo 327 500 ;;
    3V) echo 67 514 ;; 5V) echo 130 514 ;; 12V) echo 193 514 ;; 15V) echo 256 514 ;; 24V) echo 319 514 ;;
    10mA) echo 427 514 ;; 50mA) echo 490 514 ;; 100mA) echo 553 514 ;; 500mA) echo 616 514 ;; 2A) echo 679 514 ;;
    LowVolt) echo 82 450 ;; MidVolt) echo 192 450 ;; HighVolt) echo 302 450 ;;
    voltKnob) echo 191 308 ;; ampereKnob) echo 551 308 ;;
    PlayStart) echo 187 178 ;; PlayStop) echo 187 208 ;; PlayTime) echo 188 239 ;;
    Run) echo 87 280 ;; Stop) echo 227 280 ;; table) echo 627 344 ;;
    FuncMinVolt) echo 207 378 ;; FuncMaxVolt) echo 207 418 ;; FuncStart) echo 207 468 ;; FuncEnd) echo 207 508 ;;
    SinFill) echo 346 380 ;; UpRamp) echo 346 420 ;; DownRamp) echo 346 460 ;;
    SetToMin) echo 446 380 ;; SetToMax) echo 446 420 ;; ClearAll) echo 446 460 ;;
    Start) echo 99 530 ;; SaveCSV) echo 619 530 ;; SampleTime) echo 408 529 ;; MaxCurrent) echo 408 499 ;;
    ID_Test) echo 82 200 ;; lineId) echo 232 198 ;; Status) echo 389 200 ;; lineStatus) echo 577 198 ;;
    SetVoltage) echo 82 250 ;; lineVoltage) echo 202 248 ;; GetVoltage) echo 389 250 ;; lineReadVoltage) echo 487 248 ;;
    SetCurrent) echo 82 290 ;; lineCurrent) echo 202 288 ;; GetCurrent) echo 389 290 ;; lineReadCurrent) echo 487 288 ;;
    OutputOn) echo 82 360 ;; OutputOff) echo 82 400 ;;
    radioCOM1) echo 117 187 ;; radioCOM3) echo 117 227 ;;
    *) fail "no position for $1" ;;
    esac
}

# Starts the command in the background and waits for its window.
start_program() {
    "$@" &
    pid=$!
    trap 'kill $pid 2>/dev/null || true; at_exit' EXIT
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tamrels Voltiqon V1\.0$' | head -n 1) ||
        fail "no window titled \"Tamrels Voltiqon V1.0\" appeared"
    sleep 0.5
}

# Starts the program with the emulator as /dev/korad; what the supply
# receives goes to transcript.txt. Needs $program and $with_private_dev.
start_on_supply() {
    transcript=$PWD/transcript.txt
    start_program "$with_private_dev" --supply --transcript "$transcript" -- "$program"
}

click() {
    # shellcheck disable=SC2046 # x and y are two words
    xdotool mousemove --window "$window" $(at "$1") click 1
    sleep 0.3
}

# Replaces the text of a line edit, as a user selecting all and typing does.
type_into() {
    click "$1"
    xdotool key ctrl+a
    xdotool type --delay 20 "$2"
    sleep 0.2
}

# Turns the mouse wheel over a widget: positive notches up, negative down.
wheel() {
    # shellcheck disable=SC2046
    xdotool mousemove --window "$window" $(at "$1")
    button=4
    notches=$2
    if [ "$notches" -lt 0 ]; then
        button=5
        notches=$((-notches))
    fi
    xdotool click --repeat "$notches" --delay 150 "$button"
    sleep 0.3
}

# The colour of one pixel of the window as "r g b".
pixel() {
    # shellcheck disable=SC2046
    set -- $(at "$1")
    import -window "$window" -crop "1x1+$1+$2" -depth 8 txt:- |
        sed -n 's/.*srgb(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p'
}

# A picture of a region of the window: snap FILE WIDTH HEIGHT X Y.
snap() { import -window "$window" -crop "$2x$3+$4+$5" +repage "$1"; }

# How many pixels two pictures differ in.
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# Waits for the modal "Error" box and closes it with Return; prints nothing.
close_error_box() {
    box=$(timeout 10 xdotool search --sync --onlyvisible --name '^Error$' | head -n 1) ||
        fail "no \"Error\" box appeared"
    xdotool windowfocus --sync "$box" key Return
    timeout 10 sh -c "while xdotool search --onlyvisible --name '^Error\$' >/dev/null 2>&1; do sleep 0.1; done" ||
        fail "the \"Error\" box did not close"
    sleep 0.3
}

# Ends the program with Quit, within the seconds given (10 by default); it
# must end with 0.
quit_program() {
    click Quit
    wait_for_exit "$@"
}

# Waits for the program to end, within the seconds given (10 by default); it
# must end with 0.
wait_for_exit() {
    timeout "${1:-10}" tail --pid=$pid -f /dev/null || fail "Quit did not end the program"
    status=0
    wait $pid || status=$?
    trap 'at_exit' EXIT
    [ "$status" = 0 ] || fail "program exited with $status"
}

settings_file() { echo "$XDG_CONFIG_HOME/TamrelsDaten/Korad.conf"; }

# Fails unless the settings file holds the line KEY=VALUE.
expect_setting() {
    grep -qx "$1=$2" "$(settings_file)" || fail "the settings hold $(grep "^$1=" "$(settings_file)" || echo "no $1"), not $1=$2"
}

# The commands the supply received, one a line, without their times.
commands() { cut -f2 "$transcript"; }

# Fails unless the commands received contain the given ones in this order,
# others allowed between them.
expect_in_order() {
    remaining=$(commands)
    for wanted in "$@"; do
        found=$(printf '%s\n' "$remaining" | grep -nxF -- "$wanted" | head -n 1 | cut -d: -f1)
        [ -n "$found" ] || fail "the supply did not receive $wanted (in order: $*)"
        remaining=$(printf '%s\n' "$remaining" | tail -n +$((found + 1)))
    done
}
