-- Set-point categories follow the roaster's command map, so the fixed list of categories goes.
PRAGMA foreign_keys=OFF;

CREATE TABLE profile_setpoints_new (
    id TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL REFERENCES roast_profiles(id) ON DELETE CASCADE,
    category TEXT NOT NULL,
    time_seconds INTEGER NOT NULL,
    value REAL NOT NULL,
    created_at TEXT DEFAULT (datetime('now'))
);

INSERT INTO profile_setpoints_new (id, profile_id, category, time_seconds, value, created_at)
SELECT id, profile_id, category, time_seconds, value, created_at FROM profile_setpoints;

DROP TABLE profile_setpoints;
ALTER TABLE profile_setpoints_new RENAME TO profile_setpoints;
CREATE INDEX idx_profile_setpoints_profile ON profile_setpoints(profile_id);

PRAGMA foreign_keys=ON;
