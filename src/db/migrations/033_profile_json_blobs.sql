ALTER TABLE roast_profiles ADD COLUMN curve_points_json TEXT;
ALTER TABLE roast_profiles ADD COLUMN setpoints_json TEXT;
ALTER TABLE roast_profiles ADD COLUMN events_json TEXT;
