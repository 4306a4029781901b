CREATE TABLE roaster_presets (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    manufacturer TEXT NOT NULL,
    model TEXT NOT NULL,
    capacity REAL NOT NULL DEFAULT 0,
    heat_source TEXT NOT NULL DEFAULT 'gas',
    connection_type TEXT NOT NULL DEFAULT 'usb-serial',
    port_name TEXT,
    baud_rate INTEGER DEFAULT 19200,
    ip_address TEXT,
    protocol TEXT NOT NULL DEFAULT 'modbus',
    source TEXT NOT NULL DEFAULT 'user' CHECK (source IN ('built-in', 'user', 'community')),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX idx_roaster_presets_source ON roaster_presets(source);
