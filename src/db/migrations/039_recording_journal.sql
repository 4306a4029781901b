-- What a recording has written so far, so that a roast survives the application being killed or
-- the machine losing power. Points and control changes arrive in append-only chunks (a write costs
-- the same at minute one and minute thirty); the events, which can also be removed, are kept as the
-- latest whole list. Both go with their session.
CREATE TABLE recording_journal_chunks (
    session_id TEXT NOT NULL REFERENCES roast_sessions(id) ON DELETE CASCADE,
    chunk INTEGER NOT NULL,
    points_json TEXT NOT NULL,
    control_events_json TEXT NOT NULL,
    PRIMARY KEY (session_id, chunk)
);

CREATE TABLE recording_journals (
    session_id TEXT PRIMARY KEY REFERENCES roast_sessions(id) ON DELETE CASCADE,
    events_json TEXT NOT NULL DEFAULT '[]',
    chunks INTEGER NOT NULL DEFAULT 0,
    points INTEGER NOT NULL DEFAULT 0,
    last_time REAL,
    last_bt REAL,
    last_et REAL,
    updated_at TEXT NOT NULL
);

-- A batch saved from a journal after the recording was cut short.
ALTER TABLE roast_sessions ADD COLUMN recovered INTEGER NOT NULL DEFAULT 0;
