ALTER TABLE roast_profiles ADD COLUMN start_weight REAL;
ALTER TABLE roast_profiles ADD COLUMN expected_weight_loss REAL;
ALTER TABLE roast_profiles ADD COLUMN end_weight REAL;
ALTER TABLE roast_profiles ADD COLUMN use_rpm INTEGER DEFAULT 0;

CREATE TABLE profile_setpoints (
    id TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL REFERENCES roast_profiles(id) ON DELETE CASCADE,
    category TEXT NOT NULL CHECK (category IN ('air', 'power', 'pressure', 'speed')),
    time_seconds INTEGER NOT NULL,
    value REAL NOT NULL,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE profile_events (
    id TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL REFERENCES roast_profiles(id) ON DELETE CASCADE,
    event_type TEXT NOT NULL CHECK (event_type IN ('crack', 'note', 'phase')),
    crack_type TEXT CHECK (crack_type IN ('first_crack_start', 'first_crack_end', 'second_crack_start', 'second_crack_end')),
    note_text TEXT,
    phase_name TEXT,
    time_seconds INTEGER,
    end_time_seconds INTEGER,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX idx_profile_setpoints_profile ON profile_setpoints(profile_id);
CREATE INDEX idx_profile_events_profile ON profile_events(profile_id);
