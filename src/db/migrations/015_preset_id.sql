ALTER TABLE roasters ADD COLUMN preset_id TEXT;
