"""Whatever ends the program, the terminal comes back as it was and the status tells how.

After each way out the pane must be back on the normal screen with a visible cursor, the
terminal modes must equal those from before the start (raw mode and no-echo undone), and the
program's last words, if any, must be readable there.
"""

import os
import re
import signal
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tmuxdrive as t  # noqa: E402


def start_with_unsaved_edit(s):
    """Waits for the grid, then types "unsaved" into the first cell without saving."""
    t.wait_grid(s)
    t.keep_edit_of_first_cell(s, "unsaved", "unsaved")


def check_screen_back(s, what):
    s.wait_for(lambda: s.display("#{alternate_on}") == "0", "the normal screen after " + what)
    s.wait_for(lambda: s.cursor()[2], "a visible cursor after " + what)


def check_terminal_back(s, what):
    check_screen_back(s, what)
    t.expect(s.terminal_modes_restored(), "the terminal modes differ after " + what)


def check_normal_ends(binary):
    """Esc and F10 end with 0; only F10 saves."""
    for key, saves in [("Escape", False), ("F10", True)]:
        with t.Scratch() as cwd, t.Session(binary, ["ENDS"], cwd=cwd) as s:
            path = os.path.join(cwd, "ENDS.!01")
            start_with_unsaved_edit(s)
            before = t.read_file(path)
            s.keys(key)
            status = s.exit_status()
            t.expect(status == 0, "exit status %d after %s" % (status, key))
            check_terminal_back(s, key)
            data = t.read_file(path)
            t.expect(len(data) == 976, "%s left %d bytes" % (key, len(data)))
            t.expect((data[:7] == b"unsaved") == saves,
                     "%s %s the edit" % (key, "did not save" if saves else "saved"))
            if not saves:
                t.expect(data == before, "Esc changed the file")


def check_fatal_error(binary):
    """A file of 975 bytes: the one Runtime error line on the normal screen, status 100."""
    with t.Scratch() as cwd:
        path = os.path.join(cwd, "SHORT.!01")
        t.write_file(path, b"\x01" * 975)
        with t.Session(binary, ["SHORT"], cwd=cwd) as s:
            status = s.exit_status()
            t.expect(status == 100, "exit status %d for a short file" % status)
            check_terminal_back(s, "a fatal error")
            lines = [line.rstrip() for line in s.lines()]
            errors = [line for line in lines if "Runtime error" in line]
            t.expect(len(errors) == 1 and re.fullmatch(r"Runtime error 100 at .+\.", errors[0]),
                     "expected one Runtime error line, screen:\n" + s.dump())
        t.expect(t.read_file(path) == b"\x01" * 975, "the short file was changed")


def check_fatal_error_to_stderr(binary):
    """`quorvax SHORT 2>err`: the report and its reason go to the file, and the screen stays
    clean."""
    with t.Scratch() as cwd:
        path = os.path.join(cwd, "SHORT.!01")
        t.write_file(path, b"\x01" * 975)
        shell = ["-c", 'exec "$0" SHORT 2>err', binary]
        with t.Session("sh", shell, cwd=cwd) as s:
            status = s.exit_status()
            t.expect(status == 100, "exit status %d for a short file" % status)
            check_terminal_back(s, "a fatal error")
            t.expect(not any("Runtime error" in line for line in s.lines()),
                     "the report is on the screen:\n" + s.dump())
        report = t.read_file(os.path.join(cwd, "err"))
        expected = (b"Runtime error 100 at read SHORT.!01.\n"
                    b"quorvax: SHORT.!01: 975 bytes; a track file has 976\n")
        t.expect(report == expected, "standard error holds %r" % report)


def check_failed_save_to_stderr(binary):
    """S on a file made read-only meanwhile: status 5, and on standard error the report line
    and its reason once, then the rescue's line."""
    with t.Scratch() as cwd:
        path = os.path.join(cwd, "RO.!01")
        shell = ["-c", 'exec "$0" RO 2>err', binary]
        with t.Session("sh", shell, cwd=cwd) as s:
            start_with_unsaved_edit(s)
            os.chmod(path, 0o444)
            s.keys("S")
            status = s.exit_status()
            t.expect(status == 5, "exit status %d for a failed save" % status)
            check_terminal_back(s, "a failed save")
        expected = ("Runtime error 005 at open RO.!01.\nquorvax: RO.!01: %s\n%s\n"
                    % (t.read_only_reason(), t.rescue_note("RO.!01")))
        err = t.read_file(os.path.join(cwd, "err"))
        t.expect(err == expected.encode(), "standard error holds %r" % err)


def check_break_request(binary):
    """Ctrl+C, a key in raw mode, in the grid and in a cell editor with an edit open: "^C" and a
    line break, status 255, nothing saved and nothing rescued. (A SIGINT from outside is one of
    END_SIGNALS.)"""
    for where, keys in [("the grid", []), ("a cell editor", ["Down", "Enter", "o", "p"])]:
        what = "Ctrl+C in " + where
        with t.Scratch() as cwd, t.Session(binary, ["BREAK"], cwd=cwd) as s:
            path = os.path.join(cwd, "BREAK.!01")
            start_with_unsaved_edit(s)
            if keys:
                s.keys(*keys)
                t.wait_cell(s, 1, 2, "op")
            s.keys("C-c")
            status = s.exit_status()
            t.expect(status == 255, "exit status %d after %s" % (status, what))
            check_terminal_back(s, what)
            lines = [line.rstrip() for line in s.lines()]
            t.expect("^C" in lines, "no ^C line after %s:\n%s" % (what, s.dump()))
            x, y, _ = s.cursor()
            t.expect(x == 1 and lines[y - 2] == "^C", "the cursor is not on the line after ^C")
            t.expect(b"unsaved" not in t.read_file(path), "%s saved the edit" % what)
            t.expect(os.listdir(cwd) == ["BREAK.!01"], "%s left %s" % (what, os.listdir(cwd)))


def check_window_closed_mid_edit(binary):
    """The window closes (the tmux server goes, and the terminal with it) while a cell editor
    holds an edit not yet kept: the rescue holds that edit as if it had been kept, and the
    note, on standard error, says so."""
    with t.Scratch() as cwd:
        shell = ["-c", 'exec "$0" OPEN 2>err', binary]
        with t.Session("sh", shell, cwd=cwd) as s:
            t.wait_grid(s)
            s.keys("Right", "Enter")
            t.wait_cursor(s, 32, 8)
            s.text("typed")
            t.wait_cell(s, 2, 1, "typed")
            pid = s.program_pid()
            s.tmux("kill-server", check=False)
            s.wait_for(lambda: t.process_state(pid) in (None, "Z"), "the program ended")
        before = t.read_file(os.path.join(cwd, "OPEN.!01"))
        t.expect(before[20:25] == bytes(5), "the file was saved")
        rescued = t.read_file(os.path.join(cwd, "OPEN~.!01"))
        t.expect(rescued == before[:20] + b"typed" + before[25:],
                 "the rescue holds %r" % rescued[:64])
        note = (t.rescue_note("OPEN.!01") + " (with the edit still open in the Reply String of "
                "entry 1, as if it had been kept)\n")
        err = t.read_file(os.path.join(cwd, "err"))
        t.expect(err == note.encode(), "standard error holds %r" % err)


# Every signal whose default action ends the program, as one that ends it at once and one that
# is a crash (the core dump of a crash is not wanted here: the program runs with --core=0).
END_SIGNALS = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE,
               signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
               signal.SIGXCPU]
CRASH_SIGNALS = [signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGILL]


def without_core(binary, args):
    return "prlimit", ["--core=0", binary] + args


def check_rescued(s, cwd, name, before, what, rescued=None, note=None):
    """NAME untouched; its rescue the table with the edit (or rescued); the note (or note) on
    the pane, where a long one wraps onto the next row."""
    path = os.path.join(cwd, name)
    t.expect(t.read_file(path) == before, "%s changed %s" % (what, name))
    rescue = os.path.join(cwd, t.rescue_name(name))
    t.expect(os.path.exists(rescue), "no rescue after %s: %s" % (what, os.listdir(cwd)))
    rescued = rescued if rescued is not None else b"unsaved" + before[7:]
    t.expect(t.read_file(rescue) == rescued,
             "the rescue after %s holds %r" % (what, t.read_file(rescue)[:80]))
    note = note if note is not None else t.rescue_note(name)
    t.expect(note in "".join(s.lines()), "no rescue note after %s:\n%s" % (what, s.dump()))


def check_end_signals(binary):
    """Each terminating signal: the terminal back as it was, status 128 + N, the file untouched
    and the unsaved edit in its rescue, with the note on the shell's screen."""
    for number in END_SIGNALS:
        name = signal.Signals(number).name
        with t.Scratch() as cwd, t.Session(*without_core(binary, ["SIGNAL"]), cwd=cwd) as s:
            start_with_unsaved_edit(s)
            before = t.read_file(os.path.join(cwd, "SIGNAL.!01"))
            os.kill(s.program_pid(), number)
            status = s.exit_status()
            t.expect(status == 128 + number, "exit status %d after %s" % (status, name))
            check_terminal_back(s, name)
            check_rescued(s, cwd, "SIGNAL.!01", before, name)


def check_file_size_signal_ignored(binary):
    """SIGXFSZ from outside ends nothing: it is ignored, so that a file-size limit shows as a
    failed write. The program goes on with its edit, and Esc still ends it with 0."""
    with t.Scratch() as cwd, t.Session(*without_core(binary, ["XFSZ"]), cwd=cwd) as s:
        start_with_unsaved_edit(s)
        os.kill(s.program_pid(), signal.SIGXFSZ)
        s.keys("Down")
        t.wait_highlight(s, 1, 2)
        s.keys("Escape")
        status = s.exit_status()
        t.expect(status == 0, "exit status %d after SIGXFSZ and Esc" % status)
        t.expect(os.listdir(cwd) == ["XFSZ.!01"], "SIGXFSZ left %s" % os.listdir(cwd))


def check_crash_signals(binary):
    """A crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) in the cell editor: terminal back, the
    table's unsaved edit rescued with what the open cell holds as if it had been kept, the note
    saying so, then the signal's default action."""
    for number in CRASH_SIGNALS:
        name = signal.Signals(number).name
        with t.Scratch() as cwd, t.Session(*without_core(binary, ["CRASH"]), cwd=cwd) as s:
            start_with_unsaved_edit(s)
            before = t.read_file(os.path.join(cwd, "CRASH.!01"))
            s.keys("Down", "Enter")  # the cursor shows, in the cell editor
            t.wait_cursor(s, 11, 9)
            s.text("open")
            t.wait_cell(s, 1, 2, "open")
            os.kill(s.program_pid(), number)
            status = s.exit_status()
            t.expect(status == 128 + number, "status %d after %s" % (status, name))
            check_terminal_back(s, name)
            rescued = b"unsaved" + before[7:61] + b"open" + before[65:]
            note = t.rescue_note("CRASH.!01") + (" (with the edit still open in the Track "
                                                  "String of entry 2, as if it had been kept)")
            check_rescued(s, cwd, "CRASH.!01", before, name, rescued, note)


def check_rescue_keeps_the_tail(binary):
    """SIGHUP, SIGTERM and SIGSEGV with stderr to a file: the rescue is exactly the table with
    the edit followed by the loaded file's bytes after its first 976, and the note is the one
    line on stderr."""
    table = bytearray(976)
    table[0:5] = b"first"
    table[60] = 7
    tail = bytes(range(256)) * 12
    for number in [signal.SIGHUP, signal.SIGTERM, signal.SIGSEGV]:
        name = signal.Signals(number).name
        with t.Scratch() as cwd:
            path = os.path.join(cwd, "TAIL.!01")
            t.write_file(path, bytes(table) + tail)
            shell = ["-c", 'exec prlimit --core=0 "$0" TAIL 2>err', binary]
            with t.Session("sh", shell, cwd=cwd) as s:
                t.wait_grid(s)
                s.keys("Enter")
                t.wait_cursor(s, 16, 8)
                s.keys("BSpace", "BSpace")
                s.text("$!")
                s.keys("F10")
                t.wait_cell(s, 1, 1, "fir$!")
                os.kill(s.program_pid(), number)
                status = s.exit_status()
                t.expect(status == 128 + number, "status %d after %s" % (status, name))
                check_terminal_back(s, name)
            edited = b"fir$!" + bytes(table[5:])
            t.expect(t.read_file(path) == bytes(table) + tail, "%s changed TAIL.!01" % name)
            t.expect(t.read_file(os.path.join(cwd, t.rescue_name("TAIL.!01"))) == edited + tail,
                     "TAIL~.!01 after %s is not the table and the tail" % name)
            err = t.read_file(os.path.join(cwd, "err"))
            t.expect(err == (t.rescue_note("TAIL.!01") + "\n").encode(),
                     "stderr after %s holds %r" % (name, err))


def check_no_rescue_without_unsaved_edits(binary):
    """No rescue file when the user's own key dropped or saved the edits, or nothing was edited:
    Esc, F9 (then a signal at the name prompt), a link switch (then a signal), S (then a
    signal), and a signal with nothing edited. (Ctrl+C: check_break_request.)"""
    def closed_prompt(s, cwd):  # Esc at the link prompt loads the link again: the edit is gone
        t.wait_cell(s, 1, 1, "")

    def name_prompt(s, cwd):
        s.wait_for(lambda: s.cursor() == (21, 2, True), "the name prompt")

    def saved(s, cwd):
        s.wait_for(lambda: t.read_file(os.path.join(cwd, "KEYS.!01")).startswith(b"unsaved"),
                   "the edit saved")

    cases = [
        ("Esc", ["Escape"], None, None, 0),
        ("F9, then SIGTERM at the prompt", ["F9"], name_prompt, signal.SIGTERM,
         128 + signal.SIGTERM),
        ("L and Esc, then SIGHUP", ["L", "Escape"], closed_prompt, signal.SIGHUP,
         128 + signal.SIGHUP),
        ("S, then SIGTERM", ["S"], saved, signal.SIGTERM, 128 + signal.SIGTERM),
        ("nothing edited, then SIGTERM", None, None, signal.SIGTERM, 128 + signal.SIGTERM),
    ]
    for what, keys, done, number, expected in cases:
        with t.Scratch() as cwd, t.Session(binary, ["KEYS"], cwd=cwd) as s:
            if keys is None:
                t.wait_grid(s)
            else:
                start_with_unsaved_edit(s)
                s.keys(*keys)
            if done is not None:
                done(s, cwd)
            if number is not None:
                os.kill(s.program_pid(), number)
            status = s.exit_status()
            t.expect(status == expected, "%s: status %d" % (what, status))
            check_terminal_back(s, what)
            t.expect(os.listdir(cwd) == ["KEYS.!01"], "%s left %s" % (what, os.listdir(cwd)))
            t.expect(not any("unsaved edits" in line for line in s.lines()),
                     "%s: a rescue note:\n%s" % (what, s.dump()))


def check_stop_and_continue(binary):
    """SIGTSTP, and SIGSTOP then SIGCONT: the program goes on with its screen repainted whole."""
    with t.Scratch() as cwd, t.Session(binary, ["STOP"], cwd=cwd) as s:
        t.wait_grid(s)
        s.wait_stable()
        whole = s.lines()
        pid = s.program_pid()

        # The pane is reset first, so that only the program's answer to SIGTSTP (the terminal
        # given back and taken again, as no shell stops it here) draws the screen again.
        s.keys("-R")
        s.wait_for(lambda: s.lines() != whole, "the pane cleared")
        os.kill(pid, signal.SIGTSTP)
        s.wait_for(lambda: s.lines() == whole, "the screen back after SIGTSTP")

        os.kill(pid, signal.SIGSTOP)
        s.wait_for(lambda: t.process_state(pid) == "T", "the program stopped")
        s.keys("-R")  # the pane's terminal is reset and cleared while the program is stopped
        s.wait_for(lambda: s.lines() != whole, "the pane cleared")
        os.kill(pid, signal.SIGCONT)
        s.wait_for(lambda: s.lines() == whole, "the screen repainted whole after SIGCONT")
        t.expect(s.display("#{alternate_on}") == "1", "not on the alternate screen after SIGCONT")

        s.keys("Down")
        t.wait_highlight(s, 1, 2)
        s.keys("Escape")
        t.expect(s.exit_status() == 0, "Esc after a stop did not end with 0")
        check_terminal_back(s, "Esc after a stop")


def check_stop_under_job_control(binary):
    """Under an interactive shell SIGTSTP really stops: the shell's screen and prompt come
    back, and fg brings the program back with its screen."""
    with t.Scratch() as cwd, job_control_shell(cwd) as s:
        s.text("echo BEFORE; %s JOB; echo STATUS $?" % binary)
        s.keys("Enter")
        t.wait_grid(s)
        s.wait_stable()
        whole = s.lines()
        pid = job_pid(s)
        os.kill(pid, signal.SIGTSTP)
        s.wait_for(lambda: t.process_state(pid) == "T", "the program stopped")
        s.wait_for(lambda: any("Stopped" in line for line in s.lines()), "the shell's report")
        check_screen_back(s, "SIGTSTP")
        t.expect(s.lines()[1].rstrip() == "BEFORE", "the shell's screen is not back")
        s.text("fg")
        s.keys("Enter")
        s.wait_for(lambda: s.lines() == whole, "the screen repainted after fg")
        t.expect(s.display("#{alternate_on}") == "1", "not on the alternate screen after fg")
        # Keypad mode is back too: the arrows arrive in application mode and work.
        s.keys("Down")
        t.wait_highlight(s, 1, 2)
        s.keys("Escape")
        s.wait_for(lambda: not os.path.exists("/proc/%d" % pid), "the program ended after Esc")
        s.text("echo CODE $?")  # after fg, $? is the status of the continued job
        s.keys("Enter")
        s.wait_for(lambda: any(line.rstrip() == "CODE 0" for line in s.lines()),
                   "exit status 0 after fg and Esc")
        check_screen_back(s, "Esc after fg")


def job_control_shell(cwd):
    """An interactive bash in the pane, with job control, waiting at its prompt."""
    s = t.Session("/bin/bash", ["--norc", "--noprofile", "-i"], cwd=cwd,
                  env={"PS1": "PROMPT$ ", "HISTFILE": "/dev/null"})
    try:
        s.wait_text(1, 1, "PROMPT$")
    except BaseException:
        s.kill()
        raise
    return s


def job_pid(s):
    """The process id of the job the pane's shell runs."""
    pid = t.first_child(s.program_pid())
    t.expect(pid is not None, "the shell runs no job:\n" + s.dump())
    return pid


def stopped_reports(s):
    return sum("Stopped" in line for line in s.lines())


def suspend_and_resume(s, pid, key, where):
    """Suspends by the key, waits for the shell's report of the stop, and brings the job back
    with fg; returns once the screen and the cursor are as they were before the key."""
    def seen_cursor():  # a hidden cursor's place is nothing the user sees
        column, row, visible = s.cursor()
        return (column, row) if visible else None

    s.wait_stable()
    screen, cursor = s.lines(), seen_cursor()
    reports = stopped_reports(s)
    s.keys(key)
    s.wait_for(lambda: t.process_state(pid) == "T", "the program stopped in " + where)
    s.wait_for(lambda: stopped_reports(s) > reports, "the shell's report in " + where)
    check_screen_back(s, "the suspend key in " + where)
    s.text("fg")
    s.keys("Enter")
    s.wait_for(lambda: s.lines() == screen and seen_cursor() == cursor,
               "the screen and cursor of %s back after fg" % where)


def check_suspend_key(binary):
    """The terminal's suspend character stops the program from the grid, the link prompt and
    the cell editor as SIGTSTP does: the shell reports the job stopped on its own screen, and
    fg brings back the screen, the cursor and the edit in progress, which then goes on."""
    with t.Scratch() as cwd, job_control_shell(cwd) as s:
        s.text("%s SUSPEND" % binary)
        s.keys("Enter")
        t.wait_grid(s)
        pid = job_pid(s)
        suspend_and_resume(s, pid, "C-z", "the grid")
        s.keys("L")
        t.wait_cursor(s, 72, 2)
        suspend_and_resume(s, pid, "C-z", "the link prompt")
        s.keys("Escape")
        s.wait_for(lambda: not s.cursor()[2], "the link prompt closed")
        s.keys("Enter")
        s.text("ab")
        t.wait_cursor(s, 13, 8)
        suspend_and_resume(s, pid, "C-z", "the cell editor")
        s.text("c")  # the cell edit goes on where it was
        s.keys("F10")
        t.wait_cell(s, 1, 1, "abc")
        s.keys("Escape")
        s.wait_for(lambda: not os.path.exists("/proc/%d" % pid), "the program ended after Esc")


def check_suspend_key_follows_stty(binary):
    """The suspend key is whatever stty susp names: with ^T, Ctrl+Z is no suspend (the arrow
    after it still reaches the grid) and Ctrl+T stops the program. Esc starts the arrows' own
    sequences, so as stty susp it suspends nothing: the arrow moves and Esc quits."""
    cases = [  # stty susp, keys that move the highlight down and suspend nothing, the suspend key
        ("^T", ["C-z", "Down"], "C-t"),
        ("^[", ["Down"], None),
    ]
    for susp, keys, suspend_key in cases:
        with t.Scratch() as cwd, job_control_shell(cwd) as s:
            s.text("stty susp '%s'; %s SUSPEND" % (susp, binary))
            s.keys("Enter")
            t.wait_grid(s)
            pid = job_pid(s)
            s.keys(*keys)
            t.wait_highlight(s, 1, 2)
            if suspend_key:
                suspend_and_resume(s, pid, suspend_key, "the grid, by " + suspend_key)
            s.keys("Escape")
            s.wait_for(lambda: not os.path.exists("/proc/%d" % pid),
                       "the program ended after Esc, with stty susp " + susp)

if __name__ == "__main__":
    t.run_checks([check_normal_ends, check_fatal_error, check_fatal_error_to_stderr,
                  check_failed_save_to_stderr,
                  check_break_request, check_window_closed_mid_edit, check_end_signals,
                  check_file_size_signal_ignored,
                  check_crash_signals,
                  check_rescue_keeps_the_tail, check_no_rescue_without_unsaved_edits,
                  check_stop_and_continue, check_stop_under_job_control, check_suspend_key,
                  check_suspend_key_follows_stty])
