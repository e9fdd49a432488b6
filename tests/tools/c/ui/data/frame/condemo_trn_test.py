"""The frame's working folder and the transaction runner through condemo as
a user meets them: a folder the record manager refuses ends the program
with exit code 5 after its message; a record that another process holds
locked is retried REPCOUNT times and the transaction is cancelled; once
the holder is gone the same update commits, and the sqlite3 shell sees the
file whole."""
import os
import subprocess
import tempfile
import unittest

CONDEMO = os.environ.get("CONDEMO", "condemo")
FAKE_TRNMGR = os.environ.get("FAKE_TRNMGR", "")
NOENTRY_TRNMGR = os.environ.get("NOENTRY_TRNMGR", "")


def condemo(*args, cwd=None, env=None):
    done = subprocess.run([CONDEMO, *args], capture_output=True, text=True, check=False, cwd=cwd,
                          env=env)
    return done.returncode, done.stdout, done.stderr


class CondemoWorkFolder(unittest.TestCase):
    def test_working_folder_or_exit_5(self):
        with tempfile.TemporaryDirectory() as tmp:
            open(os.path.join(tmp, "file"), "w", encoding="ascii").close()
            os.mkdir(os.path.join(tmp, "ok"))
            cases = [("none", 5, ""), ("file", 5, ""), ("ok", 0, "started\n")]
            for name, code, out in cases:
                with self.subTest(folder=name):
                    dump = os.path.join(tmp, name + ".dump")
                    env = dict(os.environ, KTCON="headless:80x25", KTCON_KEYS="Esc",
                               KTCON_DUMP=dump)
                    got = condemo("bapp-start", os.path.join(tmp, name), env=env)
                    self.assertEqual(got[:2], (code, out), got[2])
                    if code:
                        # Without the key the message stays on the screen.
                        env["KTCON_KEYS"] = ""
                        self.assertEqual(condemo("bapp-start", os.path.join(tmp, name),
                                                 env=env)[0], 97)
                        with open(dump, encoding="utf-8") as f:
                            screen = f.read()
                        self.assertIn("Ошибка при установке рабочего оглавления", screen)
                        self.assertIn("(35) Неверное имя оглавления", screen)


class CondemoTransaction(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = os.path.join(self.tmp.name, "d")
        code, _, err = condemo("mkdemo", self.dir, "5")
        self.assertEqual(code, 0, err)

    def tearDown(self):
        self.tmp.cleanup()

    def settings(self, text):
        with open(os.path.join(self.dir, "ktreq.ini"), "w", encoding="ascii") as f:
            f.write(text)

    def test_busy_record_is_retried_then_cancelled(self):
        cases = [
            ("REPCOUNT=3\nSLEEPTIME=1\nRANDOMTIME=0\n", "result=84 attempts=3\n"),
            ("REPCOUNT=0\nSLEEPTIME=1\nRANDOMTIME=0\n", "result=84 attempts=1\n"),
            ("REPCOUNT=x\n", "result=84 attempts=1\n"),
        ]
        data = os.path.join(self.dir, "demo.dbt")
        holder = subprocess.Popen([CONDEMO, "lockhold", data, "0001", "600"],
                                  stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(holder.stdout.readline(), "locked\n")
            for text, want in cases:
                with self.subTest(settings=text):
                    self.settings(text)
                    code, out, err = condemo("trn-update", "demo.dbt", "0001", "--silent",
                                             cwd=self.dir)
                    self.assertEqual((code, out), (1, want), err)
                    self.assertIn("Транзакция отменена", err)
            # Another record is free meanwhile.
            code, out, err = condemo("trn-update", "demo.dbt", "0002", "--silent", cwd=self.dir)
            self.assertEqual((code, out), (0, "result=0 attempts=1\n"), err)
        finally:
            holder.kill()
            holder.wait()
            holder.stdout.close()
        code, out, err = condemo("trn-update", "demo.dbt", "0001", "--silent", cwd=self.dir)
        self.assertEqual((code, out), (0, "result=0 attempts=1\n"), err)
        count = subprocess.run(["sqlite3", data, "select count(*) from rec"],
                               capture_output=True, text=True, check=True).stdout
        self.assertEqual(count, "5\n")

    def test_failed_read_is_not_taken_for_done(self):
        code, out, _ = condemo("trn-update", "demo.dbt", "0009", "--silent", cwd=self.dir)
        self.assertEqual((code, out), (1, "result=4 attempts=1\n"))


class CondemoTransactionManager(unittest.TestCase):
    def test_binding_by_installed_manager(self):
        none = "begin=37 commit=36 abort=36 registered=0\n"
        cases = [
            ("nothing installed", [], "", {}, none),
            ("not loaded yet", [], FAKE_TRNMGR, {}, none),
            ("loaded, without its entry", ["--load"], NOENTRY_TRNMGR, {}, none),
            ("loaded, a null manager", ["--load"], FAKE_TRNMGR, {"KTTRNMGR_FAKE_FAIL": "null"},
             none),
            ("loaded", ["--load"], FAKE_TRNMGR, {}, "begin=0 commit=0 abort=0 registered=1\n"),
            ("loaded, begin refused", ["--load"], FAKE_TRNMGR, {"KTTRNMGR_FAKE_FAIL": "begin"},
             "begin=37 commit=36 abort=36 registered=1\n"),
        ]
        with tempfile.TemporaryDirectory() as empty:
            for what, args, folder, extra, want in cases:
                with self.subTest(what):
                    env = {k: v for k, v in os.environ.items() if k != "KTTRNMGR_FAKE_FAIL"}
                    env.update(KTEXEDIR=folder or empty, **extra)
                    self.assertEqual(condemo("trnmgr", *args, env=env)[:2], (0, want))

    def test_start_registers_with_an_installed_manager(self):
        with tempfile.TemporaryDirectory() as tmp:
            cases = [(FAKE_TRNMGR, "started\nmanager BtrieveRscMgr\n"), (tmp, "started\n")]
            for folder, want in cases:
                with self.subTest(folder=folder):
                    env = dict(os.environ, KTCON="headless:80x25", KTCON_KEYS="Esc",
                               KTEXEDIR=folder)
                    self.assertEqual(condemo("bapp-start", tmp, env=env)[:2], (0, want))


if __name__ == "__main__":
    unittest.main()
