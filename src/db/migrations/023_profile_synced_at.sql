ALTER TABLE roast_profiles ADD COLUMN synced_at TEXT;
