#!/usr/bin/env python3
"""Runs the cases of cases.json through Qt 5's QIBASE driver (PyQt5's QtSql)
with bound parameters:
    client.py CASES FRONT DATABASE    (FRONT: legacy or udr; DATABASE host/port:path)
The user and password come from ISC_USER and ISC_PASSWORD. Prints one line
per case and exits 1 when a case fails."""
import json
import os
import re
import sys

from PyQt5.QtCore import QByteArray, QCoreApplication, QVariant
from PyQt5.QtSql import QSqlDatabase, QSqlQuery

cases_file, front, database = sys.argv[1:4]
cases = json.load(open(cases_file, encoding='utf-8'))['cases']
app = QCoreApplication([])
db = QSqlDatabase.addDatabase('QIBASE')
# QIBASE takes host/port:path as its database name, as isql does.
db.setDatabaseName(database)
db.setUserName(os.environ['ISC_USER'])
db.setPassword(os.environ['ISC_PASSWORD'])
db.setConnectOptions('ISC_DPB_LC_CTYPE=UTF8')
if not db.open():
    sys.exit(f'qt: no connection: {db.lastError().text()}')


def value(v):
    if isinstance(v, QByteArray):
        return bytes(v)
    if isinstance(v, QVariant):
        return None if v.isNull() else v.value()
    return v


failed = 0
for c in cases:
    f = c.get('front', 'both')
    if f not in ('both', front):
        continue
    sql = re.sub(r'\?t\((\d+)\)', lambda m: f'CAST(? AS VARCHAR({m.group(1)}))' if front == 'legacy' else '?',
                 c['sql']).replace('?dt', '?')
    reason = c.get('skip', {}).get('qt')
    if reason:
        print(f"skip qt {front} {c['name']}: {reason}")
        continue
    got, err = None, None
    q = QSqlQuery(db)
    if not q.prepare(sql):
        err = q.lastError().text()
    else:
        for p in c['params']:
            if isinstance(p, dict):
                q.addBindValue(QByteArray(bytes.fromhex(p['hex'])))  # bytes
            elif p is None:
                q.addBindValue(QVariant())  # a null QVariant: SQL NULL
            else:
                q.addBindValue(p)
        if not q.exec_():
            err = q.lastError().text()
        elif not c.get('exec'):
            if q.next():
                got = None if q.isNull(0) else value(q.value(0))
    q.finish()
    del q
    expect = c.get('expect')
    if isinstance(expect, dict) and 'qt' in expect:
        expect = expect['qt']
    error = c.get('error', False)
    if isinstance(error, dict):
        error = error.get('qt', False)
    if error is True or (error == 'may' and err is not None):
        ok = err is not None
    elif err is not None:
        ok = False
    elif c.get('exec'):
        ok = True
    elif expect is None or got is None:
        ok = expect is None and got is None
    elif isinstance(expect, dict) and 'hex' in expect:
        got = bytes(got).hex() if isinstance(got, (bytes, bytearray)) else str(got)
        ok = got == expect['hex']
    elif isinstance(expect, (int, float)):
        try:
            ok = abs(float(got) - expect) <= 1e-12 * max(1, abs(expect))
        except (TypeError, ValueError):
            ok = False
    else:
        if isinstance(got, (bytes, bytearray)):
            got = got.decode('utf-8', 'replace')
        ok = str(got) == expect
    if err is not None:
        shown = 'error: ' + ' '.join(err.split())
    elif got is None:
        shown = 'NULL'
    else:
        shown = "'" + str(got).replace('\r', '\\r').replace('\n', '\\n') + "'"
    print(f"{'ok  ' if ok else 'FAIL'} qt {front} {c['name']}: {shown}")
    failed += not ok
# Qt's objects go in this order, before the interpreter's own teardown
# (which destroys them in no fixed order and can crash in the driver).
name = db.connectionName()
db.close()
del db
QSqlDatabase.removeDatabase(name)
del app
sys.exit(1 if failed else 0)
