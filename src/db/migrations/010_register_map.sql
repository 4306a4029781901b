ALTER TABLE roasters ADD COLUMN register_map TEXT;
ALTER TABLE roaster_presets ADD COLUMN register_map TEXT;
