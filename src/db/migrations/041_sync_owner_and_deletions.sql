-- The remote account the library is synced with. At most one row: the first account to sync claims
-- the library, and every later sync by another account is refused, so that signing in with a
-- different account never pushes this library into it nor deletes local rows its list lacks.
CREATE TABLE sync_owner (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    user_id TEXT NOT NULL CHECK (user_id <> ''),
    claimed_at TEXT NOT NULL
);

-- Local deletions of rows the remote service already holds. The local delete is immediate; the
-- remote one may fail or happen while signed out, so the deletion is kept here, sent before the
-- next pull (which would otherwise bring the row back) and forgotten once the server confirms it.
CREATE TABLE sync_deletions (
    table_name TEXT NOT NULL CHECK (table_name IN ('roasters', 'roaster_presets', 'roast_profiles')),
    row_id TEXT NOT NULL,
    deleted_at TEXT NOT NULL,
    PRIMARY KEY (table_name, row_id)
);
