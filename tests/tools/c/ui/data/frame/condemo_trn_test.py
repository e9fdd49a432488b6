"""The transaction runner through condemo as a user meets it: a record that
another process holds locked is retried REPCOUNT times and the transaction
is cancelled; once the holder is gone the same update commits, and the
sqlite3 shell sees the file whole."""
import os
import subprocess
import tempfile
import unittest

CONDEMO = os.environ.get("CONDEMO", "condemo")


def condemo(*args, cwd=None):
    done = subprocess.run([CONDEMO, *args], capture_output=True, text=True, check=False, cwd=cwd)
    return done.returncode, done.stdout, done.stderr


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


if __name__ == "__main__":
    unittest.main()
