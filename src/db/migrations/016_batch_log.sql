ALTER TABLE roast_sessions ADD COLUMN name TEXT;
ALTER TABLE roast_sessions ADD COLUMN operator TEXT;
ALTER TABLE roast_sessions ADD COLUMN roasting_time REAL;
ALTER TABLE roast_sessions ADD COLUMN development_time REAL;
ALTER TABLE roast_sessions ADD COLUMN weight_loss_amount REAL;
ALTER TABLE roast_sessions ADD COLUMN dry_end_time REAL;
ALTER TABLE roast_sessions ADD COLUMN dry_end_temp REAL;

ALTER TABLE roast_data_points ADD COLUMN pressure REAL;
ALTER TABLE roast_data_points ADD COLUMN air_setpoint REAL;
ALTER TABLE roast_data_points ADD COLUMN air_temp REAL;

CREATE TABLE roast_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL REFERENCES roast_sessions(id) ON DELETE CASCADE,
    event_type TEXT NOT NULL,
    time REAL NOT NULL,
    bt REAL,
    et REAL,
    auto INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE roast_phases (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL REFERENCES roast_sessions(id) ON DELETE CASCADE,
    phase TEXT NOT NULL CHECK (phase IN ('drying', 'maillard', 'development')),
    start_time REAL NOT NULL,
    end_time REAL NOT NULL,
    duration REAL NOT NULL,
    percentage REAL NOT NULL
);

CREATE TABLE roast_setpoints (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL REFERENCES roast_sessions(id) ON DELETE CASCADE,
    time REAL NOT NULL,
    name TEXT NOT NULL,
    value REAL NOT NULL
);

CREATE TABLE roast_control_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL REFERENCES roast_sessions(id) ON DELETE CASCADE,
    time REAL NOT NULL,
    air_setpoint REAL,
    air_temp REAL,
    bt REAL,
    et REAL,
    ror REAL,
    power REAL,
    drum_speed REAL,
    pressure REAL
);

CREATE INDEX idx_roast_events_session ON roast_events(session_id);
CREATE INDEX idx_roast_phases_session ON roast_phases(session_id);
CREATE INDEX idx_roast_setpoints_session ON roast_setpoints(session_id);
CREATE INDEX idx_roast_control_events_session ON roast_control_events(session_id);
