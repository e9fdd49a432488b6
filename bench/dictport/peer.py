#!/usr/bin/env python3
"""The converter's job as a short script would do it, for the benchmarks.

    peer.py export DATABASE DIR   every table of FMT_NAMES to DIR/<name>.xml
    peer.py import DIR DATABASE   every *.xml of DIR into the dictionary
    peer.py import-pg DIR DSN     the same into a PostgreSQL dictionary (psycopg2)

The database is an SQLite file holding the converter's dictionary tables,
their texts in CP866.  The export writes the converter's XML (UTF-8 with a
byte-order mark, CR LF line ends); the import replaces each table by name
under a savepoint of its own, in one transaction.  xml.etree cannot check a
schema, so the script only parses.  Into PostgreSQL the script sends each
table as dictport did table by table: a savepoint, the name's look-up, the
name's row, the fields in one statement and the keys in one
(`psycopg2.extras.execute_values`), the release; its texts go in WIN866 as
dictport's do.
"""
import glob
import os
import sqlite3
import sys
import xml.etree.ElementTree as ET

NS = "http://dictport.ktsuite.example.org/fmt"
FIELD_TYPES = ["FT_INT16", "FT_INT32", "FT_FLOAT", "FT_FLOATG", "FT_DOUBLE", "FT_DOUBLEG",
               "FT_DOUBLEM", "FT_STRING", "FT_SNR", "FT_DATE", "FT_TIME", "FT_SHTM", "FT_CHR",
               "FT_UCHR", "FT_LDMON", "FT_LDMONR", "FT_DOUBLER", "FT_LDOUBLE", "FT_NUMSTR",
               "FT_DECIMAL", "FT_MONEY_OLD", "FT_LMONEY_OLD", "FT_MONEYR_OLD", "FT_LMONEYR_OLD",
               "FT_BINARY", "FT_NUMERIC", "FT_INT64"]
SEGMENT_TYPES = {0: "Estring", 1: "Einteger", 2: "Efloat", 3: "Edate", 4: "Etime",
                 5: "Edecimal", 6: "Emoney", 7: "Elogical", 8: "Enumeric", 9: "Ebfloat",
                 10: "Elstring", 11: "Ezstring", 14: "Eunbin", 15: "Eautoinc", 19: "Ecurrency"}
BLOB_TYPES = ["BT_BLOB_NO", "BT_BLOB_VAR", "BT_BLOB_STREAM", "BT_CLOB"]
KEY_BITS = [("TF_DUPLICATES", 0x1), ("TF_MODIFIABLE", 0x2), ("TF_BINARY", 0x4),
            ("TF_NULLVAL", 0x8), ("TF_SUPPLEMENT", 0x80), ("TF_EXTENDED", 0x100),
            ("TF_MANUAL", 0x200)]
SEGMENT_BITS = [("TF_ALTERNATE", 0x20), ("TF_DESCENDING", 0x40), ("TF_LOCAL", 0x4000)]
NOT_LAST = 0x10

ESCAPES = str.maketrans({"\t": "&#x9;", "\n": "&#xA;", "\r": "&#xD;", '"': "&quot;",
                         "&": "&amp;", "'": "&apos;", "<": "&lt;", ">": "&gt;"})


def text(value):
    return value.decode("cp866").translate(ESCAPES)


def boolean(value):
    return "true" if value else "false"


def attrs(pairs):
    return "".join(' %s="%s"' % pair for pair in pairs)


def export(database, directory):
    con = sqlite3.connect(database)
    con.text_factory = bytes
    tables = con.execute("SELECT T_NAME, T_OWNER, T_CACHESIZE, T_PKIDX, T_BLOBTYPE, T_BLOBLEN, "
                         "T_COMMENT, T_FLAGS, T_ID FROM FMT_NAMES").fetchall()
    for name, owner, cache, pk, blob, bloblen, comment, flags, tid in tables:
        out = ['<?xml version="1.0" encoding="UTF-8"?>',
               '<TableList xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"',
               '    xsi:schemaLocation="%s dictport.xsd"' % NS, '    xmlns="%s">' % NS]
        out.append("  <Table" + attrs([
            ("T_NAME", text(name)), ("T_OWNER", text(owner)), ("T_CACHESIZE", cache),
            ("T_PKIDX", pk), ("T_BLOBTYPE", BLOB_TYPES[blob]), ("T_BLOBLEN", bloblen),
            ("TF_TEMPORARY", boolean(flags & 0x10)), ("TF_STRUCT", boolean(flags & 0x20)),
            ("T_COMMENT", text(comment))]) + ">")
        for f in con.execute("SELECT T_NAME, T_TYPE, T_SIZE, T_OUTLEN, T_DECPOINT, T_HIDDEN, "
                             "T_COMMENT FROM FMT_FIELDS WHERE T_FMTID = ? "
                             "ORDER BY T_OFFSET, T_ID", (tid,)):
            out.append("    <Field" + attrs([
                ("T_NAME", text(f[0])), ("T_TYPE", FIELD_TYPES[f[1]]), ("T_SIZE", f[2]),
                ("T_OUTLEN", f[3]), ("T_DECPOINT", f[4]), ("T_HIDDEN", boolean(f[5] == b"\x01")),
                ("T_COMMENT", text(f[6]))]) + "/>")
        key = None
        for s in con.execute("SELECT F.T_NAME, K.T_KEYNUM, K.T_FLAGS, K.T_TYPE, K.T_NULLVAL, "
                             "K.T_ISREAL, K.T_COMMENT FROM FMT_KEYS K, FMT_FIELDS F "
                             "WHERE K.T_FMTID=F.T_FMTID AND K.T_FMTFLDID=F.T_ID AND K.T_FMTID=? "
                             "ORDER BY T_KEYNUM, T_SEGNUM", (tid,)):
            if s[1] != key:
                if key is not None:
                    out.append("    </Key>")
                key = s[1]
                out.append("    <Key" + attrs([("T_KEYNUM", key)] + [
                    (a, boolean(s[2] & bit)) for a, bit in KEY_BITS]) + ">")
            out.append("      <Segment" + attrs([("T_FIELD", text(s[0]))] + [
                (a, boolean(s[2] & bit)) for a, bit in SEGMENT_BITS] + [
                ("T_TYPE", SEGMENT_TYPES[s[3]]), ("T_NULLVAL", s[4]),
                ("T_ISREAL", boolean(s[5] == 0)), ("T_COMMENT", text(s[6]))]) + "/>")
        if key is not None:
            out.append("    </Key>")
        out += ["  </Table>", "</TableList>", ""]
        path = os.path.join(directory, name.decode("cp866") + ".xml")
        with open(path, "w", encoding="utf-8-sig", newline="\r\n") as f:
            f.write("\n".join(out))


def oem(value):
    return value.encode("cp866")


def flag(element, name):
    return element.get(name, "").lower() == "true"


def replace_table(query, text_mark, mark, name):
    """Opens the table's savepoint and deletes the table of its name, if any;
    query(sql, *params) runs a statement and answers its first row."""
    query("SAVEPOINT fmt_table")
    old = query("SELECT t_id FROM fmt_names WHERE t_name = %s" % text_mark, name)
    if old:
        for table in ("fmt_names WHERE t_id", "fmt_fields WHERE t_fmtid",
                      "fmt_keys WHERE t_fmtid"):
            query("DELETE FROM %s = %s" % (table, mark), old[0])


def import_(directory, database):
    con = sqlite3.connect(database, isolation_level=None)
    con.execute("BEGIN")
    table_id = con.execute("SELECT coalesce(max(t_id),0) FROM fmt_names").fetchone()[0] + 1
    field_id = con.execute("SELECT coalesce(max(t_id),0) FROM fmt_fields").fetchone()[0] + 1
    for name, row, rows in tables_of(directory, oem, (b"\x01", b"\x00")):
        replace_table(lambda sql, *params: con.execute(sql, params).fetchone(),
                      "CAST(? AS TEXT)", "?", name)
        con.execute("INSERT INTO FMT_NAMES (T_ID, T_NAME, T_OWNER, T_CACHESIZE, T_PKIDX, "
                    "T_BLOBTYPE, T_BLOBLEN, T_COMMENT, T_FLAGS) VALUES (?, CAST(? AS TEXT), "
                    "CAST(? AS TEXT), ?, ?, ?, ?, CAST(? AS TEXT), ?)", (table_id,) + row)
        fields, keys, field_id = rows(table_id, field_id)
        con.executemany("INSERT INTO fmt_fields (t_id, t_fmtid, t_name, t_type, t_size, "
                        "t_offset, t_outlen, t_decpoint, t_hidden, t_comment) VALUES "
                        "(?, ?, CAST(? AS TEXT), ?, ?, ?, ?, ?, CAST(? AS TEXT), "
                        "CAST(? AS TEXT))", fields)
        con.executemany("INSERT INTO FMT_KEYS (T_FMTID, T_KEYNUM, T_SEGNUM, T_FMTFLDID, "
                        "T_FLAGS, T_TYPE, T_NULLVAL, T_ISREAL, T_COMMENT) VALUES "
                        "(?, ?, ?, ?, ?, ?, ?, ?, CAST(? AS TEXT))", keys)
        con.execute("RELEASE SAVEPOINT fmt_table")
        table_id += 1
    con.execute("COMMIT")


def tables_of(directory, encode, hidden):
    """Each table of the files: its name, its row of FMT_NAMES without the id,
    and its fields' and keys' rows with the ids from table_id and field_id;
    the texts through encode, T_HIDDEN one of hidden (true, false)."""
    field_types = {t.lower(): n for n, t in enumerate(FIELD_TYPES)}
    segment_types = {t.lower(): n for n, t in SEGMENT_TYPES.items()}
    blob_types = {t.lower(): n for n, t in enumerate(BLOB_TYPES)}
    for path in glob.glob(os.path.join(directory, "*.xml")):
        for t in ET.parse(path).getroot().iter("{%s}Table" % NS):
            name = encode(t.get("T_NAME", ""))
            row = (name, encode(t.get("T_OWNER", "")), int(t.get("T_CACHESIZE")),
                   int(t.get("T_PKIDX")),
                   blob_types[t.get("T_BLOBTYPE").lower()], int(t.get("T_BLOBLEN")),
                   encode(t.get("T_COMMENT", "")),
                   (0x20 if flag(t, "TF_STRUCT") else 0) |
                   (0x10 if flag(t, "TF_TEMPORARY") else 0))

            def rows(table_id, field_id, t=t):
                ids, fields, keys, offset = {}, [], [], 0
                for f in t.iter("{%s}Field" % NS):
                    size = int(f.get("T_SIZE"))
                    fields.append((field_id, table_id, encode(f.get("T_NAME", "")),
                                   field_types[f.get("T_TYPE").lower()], size, offset,
                                   int(f.get("T_OUTLEN")), int(f.get("T_DECPOINT")),
                                   hidden[0] if flag(f, "T_HIDDEN") else hidden[1],
                                   encode(f.get("T_COMMENT", ""))))
                    ids.setdefault(f.get("T_NAME", ""), field_id)
                    offset += size
                    field_id += 1
                for k in t.iter("{%s}Key" % NS):
                    bits = sum(bit for a, bit in KEY_BITS if flag(k, a))
                    segments = list(k.iter("{%s}Segment" % NS))
                    for n, s in enumerate(segments):
                        keys.append((table_id, int(k.get("T_KEYNUM")), n,
                                     ids[s.get("T_FIELD", "")],
                                     bits | sum(bit for a, bit in SEGMENT_BITS if flag(s, a)) |
                                     (0 if n + 1 == len(segments) else NOT_LAST),
                                     segment_types[s.get("T_TYPE").lower()],
                                     int(s.get("T_NULLVAL")), 0 if flag(s, "T_ISREAL") else 1,
                                     encode(s.get("T_COMMENT", ""))))
                return fields, keys, field_id

            yield name, row, rows


def import_pg(directory, dsn):
    import psycopg2
    from psycopg2.extras import execute_values
    con = psycopg2.connect(dsn)
    con.set_client_encoding("WIN866")
    cur = con.cursor()
    cur.execute("SELECT coalesce(max(t_id),0) FROM fmt_names")
    table_id = cur.fetchone()[0] + 1
    cur.execute("SELECT coalesce(max(t_id),0) FROM fmt_fields")
    field_id = cur.fetchone()[0] + 1
    def query(sql, *params):
        cur.execute(sql, params)
        return cur.fetchone() if cur.description else None

    for name, row, rows in tables_of(directory, str, ("\x01", "")):
        replace_table(query, "%s", "%s", name)
        cur.execute("INSERT INTO fmt_names (t_id, t_name, t_owner, t_cachesize, t_pkidx, "
                    "t_blobtype, t_bloblen, t_comment, t_flags) VALUES "
                    "(%s, %s, %s, %s, %s, %s, %s, %s, %s)", (table_id,) + row)
        fields, keys, field_id = rows(table_id, field_id)
        execute_values(cur, "INSERT INTO fmt_fields (t_id, t_fmtid, t_name, t_type, t_size, "
                       "t_offset, t_outlen, t_decpoint, t_hidden, t_comment) VALUES %s",
                       fields, page_size=1000)
        execute_values(cur, "INSERT INTO fmt_keys (t_fmtid, t_keynum, t_segnum, t_fmtfldid, "
                       "t_flags, t_type, t_nullval, t_isreal, t_comment) VALUES %s",
                       keys, page_size=1000)
        cur.execute("RELEASE SAVEPOINT fmt_table")
        table_id += 1
    con.commit()
    con.close()


if __name__ == "__main__":
    jobs = {"export": export, "import": import_, "import-pg": import_pg}
    if len(sys.argv) != 4 or sys.argv[1] not in jobs:
        sys.exit(__doc__)
    jobs[sys.argv[1]](sys.argv[2], sys.argv[3])
