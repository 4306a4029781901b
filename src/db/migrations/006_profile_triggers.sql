CREATE TABLE profile_triggers (
    id TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL REFERENCES roast_profiles(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    before_tp INTEGER NOT NULL DEFAULT 0,
    persist_after_stop INTEGER NOT NULL DEFAULT 0,
    conditions TEXT NOT NULL DEFAULT '[]',
    actions TEXT NOT NULL DEFAULT '[]',
    display_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_profile_triggers_profile_id ON profile_triggers(profile_id);
