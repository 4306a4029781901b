ALTER TABLE general_settings ADD COLUMN auto_sync_enabled INTEGER NOT NULL DEFAULT 1;
