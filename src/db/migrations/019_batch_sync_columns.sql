ALTER TABLE roast_sessions ADD COLUMN deleted_at TEXT;
ALTER TABLE roast_sessions ADD COLUMN synced_at TEXT;
ALTER TABLE roast_sessions ADD COLUMN pending_sync INTEGER DEFAULT 0;
