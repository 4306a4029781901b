ALTER TABLE roasters ADD COLUMN synced_at TEXT;
