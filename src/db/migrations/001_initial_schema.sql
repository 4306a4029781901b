CREATE TABLE IF NOT EXISTS beans (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    origin TEXT NOT NULL,
    farm TEXT,
    variety TEXT,
    process TEXT NOT NULL DEFAULT 'washed',
    grade TEXT,
    altitude INTEGER,
    harvest_date TEXT,
    moisture REAL,
    density REAL,
    screen_size REAL,
    supplier TEXT,
    purchase_price REAL,
    notes TEXT DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS roasters (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    manufacturer TEXT NOT NULL,
    model TEXT NOT NULL,
    capacity REAL NOT NULL,
    heat_source TEXT NOT NULL DEFAULT 'gas',
    connection_type TEXT NOT NULL DEFAULT 'usb-serial',
    port_name TEXT,
    baud_rate INTEGER DEFAULT 19200,
    protocol TEXT NOT NULL DEFAULT 'modbus',
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS roast_profiles (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    description TEXT DEFAULT '',
    bean_id TEXT REFERENCES beans(id) ON DELETE SET NULL,
    roaster_id TEXT REFERENCES roasters(id) ON DELETE SET NULL,
    is_ai_generated INTEGER NOT NULL DEFAULT 0,
    target_roast_level TEXT NOT NULL DEFAULT 'medium',
    charge_temp REAL NOT NULL,
    turning_point_temp REAL NOT NULL,
    first_crack_temp REAL NOT NULL,
    drop_temp REAL NOT NULL,
    total_time INTEGER NOT NULL,
    drying_phase_end INTEGER NOT NULL,
    mailard_phase_end INTEGER NOT NULL,
    development_time INTEGER NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS profile_curve_points (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_id TEXT NOT NULL REFERENCES roast_profiles(id) ON DELETE CASCADE,
    timestamp INTEGER NOT NULL,
    target_bt REAL NOT NULL,
    target_ror REAL,
    power REAL,
    airflow REAL,
    UNIQUE(profile_id, timestamp)
);

CREATE TABLE IF NOT EXISTS roast_sessions (
    id TEXT PRIMARY KEY,
    bean_id TEXT NOT NULL REFERENCES beans(id),
    profile_id TEXT REFERENCES roast_profiles(id) ON DELETE SET NULL,
    roaster_id TEXT NOT NULL REFERENCES roasters(id),
    start_time TEXT NOT NULL,
    end_time TEXT,
    charge_temp REAL NOT NULL,
    charge_weight REAL NOT NULL,
    drop_temp REAL,
    drop_weight REAL,
    weight_loss REAL,
    development_ratio REAL,
    first_crack_time INTEGER,
    first_crack_temp REAL,
    second_crack_time INTEGER,
    roast_level TEXT,
    notes TEXT DEFAULT '',
    rating INTEGER,
    ambient_temp REAL,
    ambient_humidity REAL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS roast_data_points (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL REFERENCES roast_sessions(id) ON DELETE CASCADE,
    timestamp REAL NOT NULL,
    bt REAL NOT NULL,
    et REAL NOT NULL,
    ror REAL NOT NULL DEFAULT 0,
    power REAL,
    airflow REAL,
    drum_speed REAL,
    UNIQUE(session_id, timestamp)
);

CREATE TABLE IF NOT EXISTS schema_migrations (
    version TEXT PRIMARY KEY,
    applied_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_sessions_bean ON roast_sessions(bean_id);
CREATE INDEX IF NOT EXISTS idx_sessions_roaster ON roast_sessions(roaster_id);
CREATE INDEX IF NOT EXISTS idx_sessions_start ON roast_sessions(start_time);
CREATE INDEX IF NOT EXISTS idx_data_points_session ON roast_data_points(session_id);
CREATE INDEX IF NOT EXISTS idx_data_points_timestamp ON roast_data_points(session_id, timestamp);
