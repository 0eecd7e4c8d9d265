// Drive C: kept in this browser's IndexedDB between visits: one record,
// { files: { "QV/QVSETUP.EXE": Uint8Array, ... }, dirs: ["QV", ...] }, written
// whole, so that a reload finds either the drive before a change or after
// it, never half of one.

const DB = "quorvex-web";
const STORE = "drives";
const KEY = "C";

function open() {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(DB, 1);
    req.onupgradeneeded = () => req.result.createObjectStore(STORE);
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function request(mode, act) {
  return open().then((db) => new Promise((resolve, reject) => {
    const tx = db.transaction(STORE, mode);
    const req = act(tx.objectStore(STORE));
    tx.oncomplete = () => { db.close(); resolve(req.result); };
    tx.onerror = tx.onabort = () => { db.close(); reject(tx.error); };
  }));
}

// The saved drive, or an empty one.
export async function loadDrive() {
  try {
    const saved = await request("readonly", (s) => s.get(KEY));
    if (saved && saved.files && saved.dirs) return saved;
  } catch (e) {
    console.warn("drive C: could not be read back:", e);
  }
  return { files: {}, dirs: [] };
}

export function saveDrive(drive) {
  return request("readwrite", (s) => s.put(drive, KEY));
}

export function forgetDrive() {
  return request("readwrite", (s) => s.delete(KEY));
}
