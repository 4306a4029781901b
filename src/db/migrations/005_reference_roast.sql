ALTER TABLE roast_profiles ADD COLUMN reference_roast_id TEXT REFERENCES roast_sessions(id) ON DELETE SET NULL;
