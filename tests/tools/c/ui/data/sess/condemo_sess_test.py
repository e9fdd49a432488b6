"""The registry of logged-in users with real processes: condemo reg
processes take the lowest free or dead number and hold their record while
they run; a killed holder leaves a dead record the next one takes; a
process registered twice counts two; exclusive access is refused while
others are registered and clears dead records when alone, and refuses the
others while held.  The registry is read back with the sqlite3 shell.
The station record is checked against this machine."""
import glob
import os
import pwd
import socket
import struct
import subprocess
import tempfile
import unittest

CONDEMO = os.environ.get("CONDEMO", "condemo")
TOOLS_DIR = os.environ.get("TOOLS_DIR", "")


def run(*args, env=None):
    done = subprocess.run([CONDEMO, *args], capture_output=True, text=True, check=False, env=env)
    return done.returncode, done.stdout, done.stderr


class Holder:
    """A registered process that waits until its standard input ends."""

    def __init__(self, folder, *options):
        self.proc = subprocess.Popen([CONDEMO, "reg", folder, "0", "--wait", *options],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.lines = []

    def line(self):
        got = self.proc.stdout.readline()
        self.lines.append(got)
        return got

    def leave(self):
        """Ends the process the normal way: it leaves the registry."""
        self.proc.stdin.close()
        self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()

    def kill(self):
        """Ends the process without leaving: its record stays, dead."""
        self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()
        self.proc.stderr.close()


class RegistryCase(unittest.TestCase):
    """A temporary folder with an empty registry, and holder processes."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.holders = []
        self.fresh()

    def fresh(self):
        """A new registry folder of its own."""
        self.dir = tempfile.mkdtemp(dir=self.tmp.name)
        self.assertEqual(run("mkregistry", self.dir)[0], 0)

    def tearDown(self):
        for h in self.holders:
            if h.proc.poll() is None:
                h.kill()
        self.tmp.cleanup()

    def hold(self, *options):
        h = Holder(self.dir, *options)
        self.holders.append(h)
        return h

    def registered(self, *options):
        code, out, err = run("reg", self.dir, "0", *options)
        self.assertEqual(code, 0, err)
        return out

    def rows(self):
        """(number, count, pid) of each record, by the sqlite3 shell."""
        out = subprocess.run(["sqlite3", os.path.join(self.dir, "registry.dbt"),
                              "select hex(fixed) from rec order by pos"],
                             capture_output=True, text=True, check=True).stdout
        rows = []
        for line in out.split():
            fixed = bytes.fromhex(line)
            self.assertEqual(len(fixed), 157)
            number = struct.unpack_from("<h", fixed, 0)[0]
            pid, _tid, count = struct.unpack_from("<III", fixed, 145)
            rows.append((number, count, pid))
        return sorted(rows)


class Registry(RegistryCase):
    def test_lowest_free_or_dead_number(self):
        # Case by case: the holders' fates before a newcomer registers, and
        # the number it gets.
        cases = [
            ("an empty registry", [], 1),
            ("1 and 2 alive", ["live", "live"], 3),
            ("1 and 2 alive, 3 dead", ["live", "live", "dead"], 3),
            ("1 dead, 2 alive", ["dead", "live"], 1),
            ("1 and 3 alive, 2 gone", ["live", "gone", "live"], 2),
        ]
        for what, fates, want in cases:
            with self.subTest(what):
                self.fresh()
                started = []
                for number in range(1, len(fates) + 1):
                    started.append(self.hold())
                    self.assertEqual(started[-1].line(), f"{number}\n")
                for fate, h in zip(fates, started):
                    if fate == "dead":
                        h.kill()
                    elif fate == "gone":
                        h.leave()
                self.assertEqual(self.registered(), f"{want}\n")
                # The newcomer left, and the dead records it met went.
                alive = [n for n, fate in enumerate(fates, 1) if fate == "live"]
                self.assertEqual([r[0] for r in self.rows()], alive)

    def test_two_in_one_process_count_two(self):
        h = self.hold("--twice")
        self.assertEqual((h.line(), h.line()), ("1\n", "1\n"))
        self.assertEqual(self.rows(), [(1, 2, h.proc.pid)])
        self.assertEqual(self.registered(), "2\n")
        h.leave()
        # The runtime's stop lowers the count only; the record is dead now.
        self.assertEqual(self.rows(), [(1, 1, h.proc.pid)])
        self.assertEqual(self.registered(), "1\n")
        self.assertEqual(self.rows(), [])

    def test_user_number_from_the_environment(self):
        h = self.hold()
        self.assertEqual(h.line(), "1\n")
        env = dict(os.environ, USERNUM="57")
        cases = [(["--cnum"], env, "57\n", 57), ([], env, "2\n", 57),
                 (["--cnum"], dict(os.environ), "2\n", 2)]
        log = os.path.join(self.dir, "trace.log")
        for options, environment, want, traced in cases:
            with self.subTest(options=options, usernum="USERNUM" in environment):
                environment.update(KTTRACE_DOUBLE_LOG=log, KTTRACE_DOUBLE_ANALISE="1")
                code, out, err = run("reg", self.dir, "0", *options, env=environment)
                self.assertEqual((code, out), (0, want), err)
                with open(log, encoding="cp866") as f:
                    lines = [line for line in f if "|CNUM|" in line]
                self.assertTrue(lines[-1].rstrip().endswith(
                    f"|c\\netlock|0|CNUM|Init|4|CNum = {traced}"), lines)

    def test_exclusive_access(self):
        other = self.hold()
        self.assertEqual(other.line(), "1\n")
        dead = []
        for number in (2, 3, 4, 5, 6):
            dead.append(self.hold())
            self.assertEqual(dead[-1].line(), f"{number}\n")
        for h in dead:
            h.kill()
        # Another process has the registry open: refused, registered still.
        self.assertEqual(self.registered("--excl"), "2\nshared\n")
        self.assertEqual([r[0] for r in self.rows()], [1, 3, 4, 5, 6])
        # After the refusal the record is locked again: a newcomer takes the
        # gap before it, not the record.
        refused = self.hold("--excl")
        self.assertEqual((refused.line(), refused.line()), ("3\n", "shared\n"))
        self.assertEqual(self.registered(), "2\n")
        self.assertEqual([r[0] for r in self.rows()], [1, 3, 4, 5, 6])
        refused.leave()
        other.leave()
        # The registration takes the first dead record; exclusive access
        # deletes the others.
        admin = self.hold("--excl")
        self.assertEqual((admin.line(), admin.line()), ("4\n", "exclusive\n"))
        self.assertEqual([r[0] for r in self.rows()], [4])
        # While it is held, nobody else registers.
        self.assertEqual(self.registered(), "-1\n")
        self.assertEqual(self.registered("--excl"), "-1\nshared\n")
        admin.leave()
        self.assertEqual(self.rows(), [])
        self.assertEqual(self.registered(), "1\n")

    def test_cleaning_keeps_the_living(self):
        holders = []
        for number in (1, 2, 3, 4):
            holders.append(self.hold())
            self.assertEqual(holders[-1].line(), f"{number}\n")
        holders[1].kill()
        holders[3].kill()
        # The registration takes 2; the cleaning deletes 4 and keeps 1 and 3.
        h = self.hold("--clean")
        self.assertEqual(h.line(), "2\n")
        self.assertEqual([r[0] for r in self.rows()], [1, 2, 3])
        h.leave()

    def test_leaving_exclusive_access_keeps_the_record_alive(self):
        admin = self.hold("--excl", "--leave")
        self.assertEqual([admin.line() for _ in range(3)], ["1\n", "exclusive\n", "left\n"])
        self.assertEqual(self.registered(), "2\n", "the administrator's record is locked again")
        self.assertEqual([r[0] for r in self.rows()], [1])
        admin.leave()
        self.assertEqual(self.rows(), [])

    def test_bad_registries(self):
        junk = tempfile.mkdtemp(dir=self.dir)
        with open(os.path.join(junk, "registry.dbt"), "wb") as f:
            f.write(b"not a record-manager file" * 10)
        for what, folder in [("none", os.path.join(self.dir, "missing")), ("junk", junk)]:
            with self.subTest(what):
                dump = os.path.join(self.dir, what + ".dump")
                env = dict(os.environ, KTCON="headless:80x25", KTCON_KEYS="Esc")
                self.assertEqual(run("reg", folder, "0", env=env)[:2], (0, "0\n"))
                # Without the key the message stays on the screen.
                env.update(KTCON_KEYS="", KTCON_DUMP=dump)
                self.assertEqual(run("reg", folder, "0", env=env)[0], 97)
                with open(dump, encoding="utf-8") as f:
                    self.assertIn("Регистрация в системе", f.read())


class RegistryList(RegistryCase):
    def screen(self, tools_dir, keys=""):
        dump = os.path.join(self.dir, "screen.dump")
        env = dict(os.environ, KTEXEDIR=tools_dir, KTCON="headless:80x25", KTCON_KEYS=keys,
                   KTCON_DUMP=dump)
        code, out, _ = run("showreg", self.dir, env=env)
        if not os.path.exists(dump):
            return code, out, []
        with open(dump, encoding="utf-8") as f:
            return code, out, f.read().splitlines()

    def test_rows_marker_and_mac(self):
        holders = []
        for number in (1, 2, 3, 4):
            holders.append(self.hold())
            self.assertEqual(holders[-1].line(), f"{number}\n")
        holders[2].kill()
        holders[3].kill()
        data = os.path.join(self.dir, "registry.dbt")
        # The record and its copy in the first key's table.
        patch = ("set fixed = substr(fixed, 1, 127) || x'0102030405ab' || substr(fixed, 134) "
                 "where substr(fixed, 1, 2) = x'0200'")
        subprocess.run(["sqlite3", data, f"update rec {patch}; update k0 {patch};"], check=True)
        code, _, lines = self.screen(TOOLS_DIR)
        self.assertEqual(code, 97, "the list waits for a key")
        rows = [line.strip(" ║") for line in lines if line.strip(" ║")[:1].isdigit()]
        self.assertEqual([r.split()[0] for r in rows], ["1", "2", "3"],
                         "registered as 3; the dead 4 cleaned when the list started")
        self.assertTrue(rows[2].endswith("Вы"), rows[2])
        self.assertNotIn("Вы", rows[0] + rows[1])
        self.assertIn("0102030405AB", rows[1])
        self.assertEqual(len(rows[0].split()), 3, "number, date, time: no MAC text for zeros")
        self.assertEqual([r[0] for r in self.rows()], [1, 2, 3])

    def test_without_the_library_nothing_is_shown(self):
        with tempfile.TemporaryDirectory() as empty:
            code, out, lines = self.screen(empty)
        self.assertEqual((code, out), (0, "1\n"))
        self.assertFalse([line for line in lines if line.strip()])


class Station(unittest.TestCase):
    def test_station_of_this_machine(self):
        code, out, err = run("station")
        self.assertEqual(code, 0, err)
        got = dict(line.split("=", 1) for line in out.splitlines())
        self.assertEqual(got["user"], pwd.getpwuid(os.geteuid()).pw_name)
        node = socket.gethostname()
        self.assertEqual(got["netbios"], node.split(".")[0][:30].upper())
        self.assertTrue(got["dns"].startswith(node.split(".")[0]), got["dns"])
        macs = set()
        for path in glob.glob("/sys/class/net/*/address"):
            with open(path, encoding="ascii") as f:
                macs.add(f.read().strip().upper())
        if got["mac"] != "00:00:00:00:00:00":
            self.assertIn(got["mac"], macs)
        self.assertEqual(len(got["ip"].split(".")), 4)


if __name__ == "__main__":
    unittest.main()
