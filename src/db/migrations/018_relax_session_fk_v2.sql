-- Sessions keep their bean, profile and roaster as plain text references, so that deleting one of
-- those never touches a recorded roast. Foreign keys are off while the table is rebuilt: dropping
-- the old table must not cascade into the rows that belong to a session.
PRAGMA foreign_keys=OFF;

DROP TABLE IF EXISTS roast_sessions_new;
DROP TABLE IF EXISTS roast_sessions_tmp;

CREATE TABLE roast_sessions_tmp (
    id TEXT PRIMARY KEY,
    bean_id TEXT NOT NULL DEFAULT '',
    profile_id TEXT,
    roaster_id TEXT NOT NULL DEFAULT '',
    start_time TEXT NOT NULL,
    end_time TEXT,
    charge_temp REAL NOT NULL DEFAULT 0,
    charge_weight REAL NOT NULL DEFAULT 0,
    drop_temp REAL,
    drop_weight REAL,
    weight_loss REAL,
    weight_loss_amount REAL,
    development_ratio REAL,
    development_time REAL,
    first_crack_time REAL,
    first_crack_temp REAL,
    second_crack_time REAL,
    roast_level TEXT,
    notes TEXT DEFAULT '',
    rating INTEGER,
    ambient_temp REAL,
    ambient_humidity REAL,
    name TEXT,
    operator TEXT,
    roasting_time REAL,
    dry_end_time REAL,
    dry_end_temp REAL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

INSERT OR IGNORE INTO roast_sessions_tmp (
    id, bean_id, profile_id, roaster_id, start_time, end_time, charge_temp, charge_weight,
    drop_temp, drop_weight, weight_loss, weight_loss_amount, development_ratio, development_time,
    first_crack_time, first_crack_temp, second_crack_time, roast_level, notes, rating,
    ambient_temp, ambient_humidity, name, operator, roasting_time, dry_end_time, dry_end_temp,
    created_at, updated_at)
SELECT
    id, bean_id, profile_id, roaster_id, start_time, end_time, charge_temp, charge_weight,
    drop_temp, drop_weight, weight_loss, weight_loss_amount, development_ratio, development_time,
    first_crack_time, first_crack_temp, second_crack_time, roast_level, notes, rating,
    ambient_temp, ambient_humidity, name, operator, roasting_time, dry_end_time, dry_end_temp,
    created_at, updated_at
FROM roast_sessions;

DROP TABLE roast_sessions;
ALTER TABLE roast_sessions_tmp RENAME TO roast_sessions;

CREATE INDEX IF NOT EXISTS idx_sessions_bean ON roast_sessions(bean_id);
CREATE INDEX IF NOT EXISTS idx_sessions_roaster ON roast_sessions(roaster_id);
CREATE INDEX IF NOT EXISTS idx_sessions_start ON roast_sessions(start_time);

PRAGMA foreign_keys=ON;
