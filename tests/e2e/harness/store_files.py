"""The page's saved record as it lies on disk: read from WebKit's local-storage database with SQLite,
from a copy, so that neither the store nor its log is touched."""

import glob
import os
import shutil
import sqlite3
import tempfile

APP_FOLDER = "com.quillmarquee.app"
DATABASE = "quillmarquee_localhost_0.localstorage"
KEY = "prompter-state"


def store_folder(data_home):
    return os.path.join(data_home, APP_FOLDER, "localstorage")


def stored_record(data_home):
    """The text stored under the page's key (WebKit keeps it as UTF-16LE), or None when there is none."""
    database = os.path.join(store_folder(data_home), DATABASE)
    if not os.path.exists(database):
        return None
    work = tempfile.mkdtemp(prefix="qm-read-")
    try:
        for path in glob.glob(database + "*"):
            if not path.endswith("-shm"):
                shutil.copy(path, work)
        connection = sqlite3.connect(os.path.join(work, DATABASE))
        try:
            row = connection.execute("SELECT value FROM ItemTable WHERE key = ?", (KEY,)).fetchone()
        finally:
            connection.close()
        return None if row is None else bytes(row[0]).decode("utf-16-le")
    finally:
        shutil.rmtree(work, ignore_errors=True)
