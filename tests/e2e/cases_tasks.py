"""End-to-end cases of the scheduled-task commands: "Schedule Task" writes a work item into the
prefix's Tasks folder and changes it in place when run again; "Delete Scheduled Task" removes
it. Loaded by run_e2e.py."""

import os


def cases(h):
    line, expect = h.line, h.expect

    def job_file(name):
        # The prefix may hold the folder as "tasks": Windows paths ignore case, the host's do not.
        windows = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows")
        folder = next((f for f in os.listdir(windows) if f.lower() == "tasks"), "Tasks")
        return os.path.join(windows, folder, name + ".job")

    def schedule(name, day, params):
        return line("Schedule Task", name, "", "", "", "TRUE", day, "3:15 PM", "", "TRUE|FALSE",
                    "C:\\windows\\notepad.exe", "C:\\windows", params, "", "")

    @h.locks("scheduled_tasks")
    def case_schedule_change_and_delete(b, d):
        name = "EngineE2eTask"
        exe = h.setup_with_script(b, d, [
            line("Set Variable", "TASKNAME", name),
            schedule("$TASKNAME$", "Monday", "/first"),
            schedule("$TASKNAME$.job", "Friday", "/second \\\\share\\x"),
            h.exit_line(0)])
        try:
            rc, _ = b.run(exe, ["/s"])
            expect(rc == 0, "exit %d" % rc)
            path = job_file(name)
            expect(os.path.exists(path), "no work item written")
            data = open(path, "rb").read()
            # The second run changed the same work item: its parameters, in UTF-16.
            expect("/second \\\\share\\x".encode("utf-16-le") in data, "not changed in place")
            expect("/first".encode("utf-16-le") not in data, "the first parameters are left")
            os.makedirs(os.path.join(d, "del"), exist_ok=True)
            exe2 = h.setup_with_script(b, os.path.join(d, "del"), [
                line("Delete Scheduled Task", name, ""),
                line("Delete Scheduled Task", "EngineE2eMissing", ""),
                h.exit_line(0)])
            rc, _ = b.run(exe2, ["/s"])
            expect(rc == 0, "exit %d" % rc)
            expect(not os.path.exists(path), "work item not deleted")
        finally:
            if os.path.exists(job_file(name)):
                os.remove(job_file(name))
            b.clear_support_dirs()

    return [case_schedule_change_and_delete]
